#include <nlohmann/json.hpp>

#include "reports/documents.h"
#include "door/door.h"
#include "codepage/cp437.h"

namespace {

// Keys in the order a reader looks for them, not sorted.
using json = nlohmann::ordered_json;

// Texts from the BBS's files are code page 437; a document is UTF-8.
std::string Utf8(std::string_view cp437) {
  return platform::Cp437ToUtf8(cp437);
}

json CallerEntry(const ListedCall& call) {
  return json{{"number", call.number},
              {"name", Utf8(call.name)},
              {"location", Utf8(call.location)},
              {"calls", call.calls},
              {"newUser", call.newUser}};
}

}  // namespace

std::string JsonReport(const TodaysCalls& today) {
  json callers = json::array();
  for (const ListedCall& call : today.listed) {
    json entry = CallerEntry(call);
    entry["logOn"] = Utf8(call.logOn);
    entry["logOff"] = Utf8(call.logOff);
    callers.push_back(std::move(entry));
  }

  json speeds = json::array();
  for (std::size_t i = 0; i < kSpeedItems.size(); ++i) {
    if (i == kLocalSpeedItem || !SpeedItemShown(i, today.statisticsConfig)) continue;
    speeds.push_back(json{{"speed", kSpeedItems[i].speed}, {"calls", today.speeds[i]}});
  }

  json document = {
      {"program", DoorState.ProgramName.str()},
      {"version", DoorState.ProgramVersion.str()},
      {"callers", std::move(callers)},
      {"online", CallerEntry(today.online)},
      {"hiddenCalls", today.hidden},
      {"statistics",
       {{"lowestSpeed", today.statisticsConfig.LowestSpeed},
        {"highestSpeed", today.statisticsConfig.HighestSpeed},
        {"speeds", std::move(speeds)},
        {"localLogOns", today.speeds[kLocalSpeedItem]},
        {"newUsers", today.newUsers},
        {"calls", today.times.calls},
        {"totalMinutes", today.times.totalMinutes},
        {"averageMinutes", today.times.AverageMinutes()}}},
  };
  return document.dump(2) + "\n";
}
