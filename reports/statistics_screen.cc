/*
 * Draws the statistics page: calls per speed in a grid, new users, total and average minutes, then
 * a prompt and a key read. ShowStatistics reads the configuration again first, since it decides
 * the colours and which speeds appear. The caller log is then opened and counted afresh before the
 * frame is drawn, but the new-user figure is taken from NewUserCount, which must already be set.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "door/door.h"
#include "platform/seam/seam.h"
#include "reports/call_figures.h"
#include "reports/screens.h"
#include "settings/config.h"

namespace {

constexpr std::uint8_t kLightRed = 12;

// Colours are held in 16 bits and only the low byte is used, so 271 gives 15.
std::uint8_t Attribute(std::int16_t colour) {
  return static_cast<std::uint8_t>(colour & 0xFF);
}

void OpenLog(CallerLog& log) {
  int error = log.Open(CallerLogPath());
  if (error != 0) platform::RunError(error);
}

// Works on a CallerLog of its own, not LastCallLog, and closes it once the figures are held by
// value.
CallFigures CountFiguresInLog() {
  CallerLog log;
  OpenLog(log);
  const CallFigures figures = CountCallFigures(log);
  log.Close();
  return figures;
}

void WriteGrid(const std::array<std::string, kSpeedItemCount>& countTexts) {
  const ConfigFields& c = ConfigRecord;
  // Four-character labels start a column further right, so the ": [" after
  // every label of a grid column lines up.
  static constexpr std::uint8_t kLeftColumns[2] = {20, 21};  // five- and four-character labels
  int shown = 0;
  for (std::size_t i = 0; i < kSpeedItems.size(); ++i) {
    const SpeedItem& item = kSpeedItems[i];
    if (!SpeedItemShown(i, c)) continue;
    ++shown;
    const int place = (shown - 1) % 3;
    const bool shortLabel = std::string_view(item.label).size() == 4;
    // Counting only shown items leaves no gaps in the grid: the fifth one shown has place 1 and
    // row 5, so a five-character label starts at column 35 and a four-character one at 36.
    const auto column = static_cast<std::uint8_t>(kLeftColumns[shortLabel ? 1 : 0] + 15 * place);
    DoorGotoXY(column, static_cast<std::uint8_t>(4 + (shown - 1) / 3));
    // 1200 keeps the colour of the heading before it, and 2400 is always light red.
    if (item.speed == 2400) DoorSetColour(kLightRed);
    if (item.speed != 1200 && item.speed != 2400) DoorSetColour(Attribute(c.LabelColour));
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

std::string CountText(std::int32_t count) {
  std::string text = IntToText(count);
  return (text.size() == 1 ? "00" : "0") + text;
}

void ShowStatistics() {
  // A configuration that cannot be read in full again leaves the values the
  // start-up read in place.
  RereadConfig();
  const ConfigFields& c = ConfigRecord;
  DoorClearScreen();

  const CallFigures figures = CountFiguresInLog();
  const SpeedCounts& counts = figures.speeds;
  std::array<std::string, kSpeedItemCount> countTexts;
  // Texts are made for hidden speeds too, because WriteGrid looks them up by an item's index in
  // kSpeedItems, not by its place in the grid.
  for (std::size_t i = 0; i < counts.size(); ++i) countTexts[i] = CountText(counts[i]);

  DrawHeader();
  DoorSetColour(Attribute(c.TextColour));
  DoorGotoXY(8, 4);
  DoorWriteLn("Baud Rates:", 1);
  WriteGrid(countTexts);

  const CallTimes& times = figures.times;
  const std::int64_t average = times.AverageMinutes();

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
  DoorWrite(std::to_string(times.totalMinutes));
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
  // This has to be the last text written before the key is read: AppendHtmlScreen finds the prompt
  // by looking just before the cursor.
  DoorWrite(kContinuePrompt);
  DoorGetKey();
}
