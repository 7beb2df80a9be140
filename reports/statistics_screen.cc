#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "control/program.h"
#include "door/door.h"
#include "platform/platform.h"
#include "reports/screens.h"

namespace {

enum class LabelColouring { kCurrent, kLightRed, kConfigured };

struct SpeedItem {
  std::uint16_t speed;
  const char* label;
  LabelColouring colouring;
};

// Four-character labels start a column further right, so the ": [" after
// every label of a grid column lines up.
constexpr std::array<SpeedItem, 18> kSpeedTable = {{
    {1200, "1200", LabelColouring::kCurrent},
    {2400, "2400", LabelColouring::kLightRed},
    {4800, "4800", LabelColouring::kConfigured},
    {7200, "7200", LabelColouring::kConfigured},
    {9600, "9600", LabelColouring::kConfigured},
    {12000, "12000", LabelColouring::kConfigured},
    {14400, "14400", LabelColouring::kConfigured},
    {16800, "16800", LabelColouring::kConfigured},
    {19200, "19200", LabelColouring::kConfigured},
    {21600, "21600", LabelColouring::kConfigured},
    {24000, "24000", LabelColouring::kConfigured},
    {26400, "26400", LabelColouring::kConfigured},
    {28800, "28800", LabelColouring::kConfigured},
    {33600, "33600", LabelColouring::kConfigured},
    {38400, "38400", LabelColouring::kConfigured},
    {57600, "57600", LabelColouring::kConfigured},
    {64000, "64000", LabelColouring::kConfigured},
    {0, "LOCAL", LabelColouring::kConfigured},
}};
constexpr std::size_t kLocalItem = 17;
constexpr std::uint8_t kLightRed = 12;

std::uint8_t Attribute(std::int16_t colour) {
  return static_cast<std::uint8_t>(colour & 0xFF);
}

void OpenLog(CallerLog& log) {
  int error = log.Open(CallerLogPath());
  if (error != 0) platform::RunError(error);
}

std::array<std::int32_t, 18> CountSpeeds() {
  std::array<std::int32_t, 18> counts{};
  CallerLog log;
  OpenLog(log);
  LastCallView call;
  while (log.Next(call)) {
    const std::uint16_t speed = call.Speed();
    for (std::size_t i = 0; i < kSpeedTable.size(); ++i) {
      if (kSpeedTable[i].speed == speed) {
        ++counts[i];
        break;
      }
    }
  }
  log.Close();
  return counts;
}

struct TimeFigures {
  std::int64_t total = 0;
  std::int64_t calls = 0;
};

TimeFigures CountTimes() {
  TimeFigures figures;
  CallerLog log;
  OpenLog(log);
  LastCallView call;
  while (log.Next(call)) {
    ++figures.calls;
    figures.total += CallLength(call.LogOnTime(), call.LogOffTime());
  }
  log.Close();
  return figures;
}

void WriteGrid(const std::array<std::string, 18>& countTexts) {
  const ConfigFields& c = ConfigRecord;
  static constexpr std::uint8_t kLeftColumns[2] = {20, 21};  // five- and four-character labels
  int shown = 0;
  for (std::size_t i = 0; i < kSpeedTable.size(); ++i) {
    const SpeedItem& item = kSpeedTable[i];
    bool inRange = c.LowestSpeed <= item.speed && item.speed <= c.HighestSpeed;
    if (i != kLocalItem && !inRange) continue;
    ++shown;
    const int place = (shown - 1) % 3;
    const bool shortLabel = std::string_view(item.label).size() == 4;
    const auto column = static_cast<std::uint8_t>(kLeftColumns[shortLabel ? 1 : 0] + 15 * place);
    DoorGotoXY(column, static_cast<std::uint8_t>(4 + (shown - 1) / 3));
    if (item.colouring == LabelColouring::kLightRed) DoorSetColour(kLightRed);
    if (item.colouring == LabelColouring::kConfigured) DoorSetColour(Attribute(c.LabelColour));
    DoorWrite(item.label);
    DoorSetColour(Attribute(c.TextColour));
    DoorWrite(": [");
    DoorSetColour(Attribute(c.ValueColour));
    DoorWrite(countTexts[i]);
    DoorSetColour(Attribute(c.TextColour));
    DoorWriteLn("]", 2);
  }
}

}  // namespace

namespace {

// HH:MM as the BBS writes it: digits only once the colon is out, few enough
// that they cannot overflow, so the general number reading gives the same.
std::optional<std::int32_t> PlainTimeNumber(std::string_view time) {
  if (time.size() < 3 || time.size() > 10) return std::nullopt;
  std::int32_t number = 0;
  for (std::size_t i = 0; i < time.size(); ++i) {
    if (i == 2) continue;
    const char c = time[i];
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

std::int32_t MinutesOfDay(std::string_view time) {
  if (std::optional<std::int32_t> plain = PlainTimeNumber(time)) {
    return 60 * (*plain / 100) + *plain % 100;
  }
  // Anything else goes through the general reading; the third character is
  // taken out in a buffer on the stack, so even odd times build no string.
  std::array<char, 32> buffer;
  std::string longer;
  std::string_view digits = time;
  if (time.size() >= 3) {
    const std::size_t size = time.size() - 1;
    char* out = buffer.data();
    if (size > buffer.size()) {
      longer.resize(size);
      out = longer.data();
    }
    std::copy_n(time.begin(), 2, out);
    std::copy(time.begin() + 3, time.end(), out + 2);  // all but the third character
    digits = std::string_view(out, size);
  }
  std::int32_t number = TextToInt(digits);
  return 60 * (number / 100) + number % 100;
}

std::int32_t CallLength(std::string_view logOn, std::string_view logOff) {
  // Times far out of range may differ by more than 32 bits hold; the
  // difference then wraps as 32-bit arithmetic does instead of overflowing.
  const auto difference = static_cast<std::uint32_t>(MinutesOfDay(logOff)) -
                          static_cast<std::uint32_t>(MinutesOfDay(logOn));
  auto length = static_cast<std::int32_t>(difference);
  if (length < 0) length += 24 * 60;  // the call ran past midnight
  return length;
}

std::string CountText(std::int32_t count) {
  std::string text = NumberText(count);
  return (text.size() == 1 ? "00" : "0") + text;
}

void ShowStatistics() {
  // A configuration that cannot be read in full again leaves the values the
  // start-up read in place.
  RereadConfig();
  const ConfigFields& c = ConfigRecord;
  DoorClearScreen();

  std::array<std::int32_t, 18> counts = CountSpeeds();
  std::array<std::string, 18> countTexts;
  for (std::size_t i = 0; i < counts.size(); ++i) countTexts[i] = CountText(counts[i]);

  DrawHeader();
  DoorSetColour(Attribute(c.TextColour));
  DoorGotoXY(8, 4);
  DoorWriteLn("Baud Rates:", 1);
  WriteGrid(countTexts);

  TimeFigures times = CountTimes();
  const std::int64_t average = times.calls == 0 ? 0 : times.total / times.calls;

  DoorGotoXY(3, 9);
  DoorSetColour(Attribute(c.TextColour));
  DoorWrite("      New Users: [");
  DoorSetColour(Attribute(c.ValueColour));
  DoorWrite(CountText(NewUserCount));
  DoorSetColour(Attribute(c.TextColour));
  DoorWrite("]");

  DoorGotoXY(3, 11);
  DoorSetColour(Attribute(c.TextColour));
  DoorWrite("Total Time Used: ");
  DoorSetColour(Attribute(c.ValueColour));
  DoorWrite(std::to_string(times.total));
  DoorSetColour(Attribute(c.LabelColour));
  DoorWrite(" minutes          ");
  DoorSetColour(Attribute(c.TextColour));
  DoorWrite("Avg time per user: ");
  DoorSetColour(Attribute(c.ValueColour));
  DoorWrite(std::to_string(average));
  DoorSetColour(Attribute(c.LabelColour));
  DoorWriteLn(" minutes", 2);

  DoorSetColour(Attribute(c.TextColour));
  DoorGotoXY(3, 13);
  DoorWrite("Press Enter to Continue");
  DoorGetKey();
}
