#include "reports/call_figures.h"

#include "platform/platform.h"
#include "reports/screens.h"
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

SpeedCounts CountSpeeds(CallerLog& log) {
  SpeedCounts counts{};
  // Only the speed is decoded: this pass runs over the whole log.
  LastCallView call;
  while (log.Next(call)) {
    const std::uint16_t speed = call.Speed();
    for (std::size_t i = 0; i < kSpeedItems.size(); ++i) {
      if (kSpeedItems[i].speed == speed) {
        ++counts[i];
        break;
      }
    }
  }
  return counts;
}

CallTimes CountCallTimes(CallerLog& log) {
  CallTimes times;
  LastCallView call;
  while (log.Next(call)) {
    ++times.calls;
    times.totalMinutes += CallLength(call.LogOnTime(), call.LogOffTime());
  }
  return times;
}

std::string ListedName(std::string_view name, std::string_view handle) {
  switch (ConfigRecord.ShowHandles) {
    case 'Y':
      return ShownText(handle);
    case 'N':
      return ShownText(name);
    default:
      return {};
  }
}

TodaysCalls GatherTodaysCalls(ListedCallSink listed, void* context) {
  TodaysCalls today;
  std::int32_t number = 1;
  CallerLog log;
  OpenLog(log);
  LastCallRecord call;
  while (log.Next(call)) {
    if (!IsListed(call)) {
      ++today.hidden;
      continue;
    }
    ListedCall line;
    line.number = number++;
    line.name = ListedName(call.Name, call.Handle);
    // The screen cuts the city to its column; a report has room for all of it.
    line.location = ShownText(call.City);
    line.calls = call.CallCount;
    line.newUser = IsNewUser(call.CallCount);
    line.logOn = ShownText(call.LogOnTime);
    line.logOff = ShownText(call.LogOffTime);
    if (line.newUser) ++today.newUsers;
    listed(line, context);
  }
  log.Close();

  UserRecord user = ReadExitInfo(DropPath + "exitinfo.bbs");
  today.online.number = number;
  today.online.name = ListedName(user.Name, user.Handle);
  today.online.location = ShownText(user.Location);
  today.online.calls = user.CallCount;
  today.online.newUser = IsNewUser(user.CallCount);
  if (today.online.newUser) ++today.newUsers;

  RereadConfig();
  today.statisticsConfig = ConfigRecord;
  OpenLog(log);
  today.speeds = CountSpeeds(log);
  log.Close();
  OpenLog(log);
  today.times = CountCallTimes(log);
  log.Close();
  return today;
}
