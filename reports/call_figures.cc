#include "reports/call_figures.h"

#include <algorithm>
#include <optional>

#include "door/door.h"
#include "platform/seam/seam.h"
#include "settings/config.h"

const std::array<SpeedItem, kSpeedItemCount> kSpeedItems = {{
    {1200, "1200"},
    {2400, "2400"},
    {4800, "4800"},
    {7200, "7200"},
    {9600, "9600"},
    {12000, "12000"},
    {14400, "14400"},
    {16800, "16800"},
    {19200, "19200"},
    {21600, "21600"},
    {24000, "24000"},
    {26400, "26400"},
    {28800, "28800"},
    {33600, "33600"},
    {38400, "38400"},
    {57600, "57600"},
    {64000, "64000"},
    {0, "LOCAL"},
}};

std::string CallerLogPath() {
  return ConfigRecord.BbsPath.str() + "lastcall.bbs";
}

namespace {

// HH:MM as the BBS writes it: digits only once the colon is out, few enough
// that they cannot overflow, so the general number reading gives the same.
std::optional<std::int32_t> PlainTimeNumber(std::string_view time) {
  if (time.size() == 5) {
    // The common case, read without a loop: a digit is a difference from
    // '0' below ten.
    const auto digit = [&](std::size_t i) { return static_cast<unsigned>(time[i] - '0'); };
    if (digit(0) > 9 || digit(1) > 9 || digit(3) > 9 || digit(4) > 9) return std::nullopt;
    return static_cast<std::int32_t>(1000 * digit(0) + 100 * digit(1) + 10 * digit(3) + digit(4));
  }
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

namespace {

void OpenLog(CallerLog& log) {
  int error = log.Open(CallerLogPath());
  if (error != 0) platform::RunError(error);
}

}  // namespace

bool SpeedItemShown(std::size_t item, const ConfigFields& config) {
  if (item == kLocalSpeedItem) return true;
  const std::uint16_t speed = kSpeedItems[item].speed;
  return config.LowestSpeed <= speed && speed <= config.HighestSpeed;
}

CallFigures CountCallFigures(CallerLog& log) {
  CallFigures figures;
  // Only the speed and the times are decoded: this pass runs over the whole
  // log, which is read once for both.
  LastCallView call;
  while (log.Next(call)) {
    const std::uint16_t speed = call.Speed();
    for (std::size_t i = 0; i < kSpeedItems.size(); ++i) {
      if (kSpeedItems[i].speed == speed) {
        ++figures.speeds[i];
        break;
      }
    }
    ++figures.times.calls;
    figures.times.totalMinutes += CallLength(call.LogOnTime(), call.LogOffTime());
  }
  return figures;
}

namespace {

// The caller's text the list shows as the name, as the configuration asks.
std::string_view ListedText(std::string_view name, std::string_view handle) {
  switch (ConfigRecord.ShowHandles) {
    case 'Y':
      return handle;
    case 'N':
      return name;
    default:
      return {};
  }
}

}  // namespace

TodaysCalls GatherTodaysCalls(ListedCallSink listed, void* context) {
  TodaysCalls today;
  std::int32_t number = 1;
  CallerLog log;
  OpenLog(log);
  // Each record read in place; one line, its texts' room kept from call to call.
  LastCallView call;
  ListedCall line;
  while (log.Next(call)) {
    if (!IsListed(call)) {
      ++today.hidden;
      continue;
    }
    line.number = number++;
    line.name.Put(ListedText(call.Name(), call.Handle()));
    // The screen cuts the city to its column; a report has room for all of it.
    line.location.Put(call.City());
    line.calls = call.CallCount();
    line.newUser = IsNewUser(call.CallCount());
    line.logOn.Put(call.LogOnTime());
    line.logOff.Put(call.LogOffTime());
    if (line.newUser) ++today.newUsers;
    listed(line, context);
  }
  log.Close();

  UserRecord user = ReadExitInfo(DropPath + "exitinfo.bbs");
  today.online.number = number;
  today.online.name.Put(ListedText(user.Name, user.Handle));
  today.online.location.Put(user.Location);
  today.online.calls = user.CallCount;
  today.online.newUser = IsNewUser(user.CallCount);
  if (today.online.newUser) ++today.newUsers;

  RereadConfig();
  today.statisticsConfig = ConfigRecord;
  OpenLog(log);
  const CallFigures figures = CountCallFigures(log);
  log.Close();
  today.speeds = figures.speeds;
  today.times = figures.times;
  return today;
}
