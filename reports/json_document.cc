#include <nlohmann/json.hpp>

#include "codepage/cp437.h"
#include "door/door.h"
#include "reports/documents.h"

namespace {

// Keys in the order a reader looks for them, not sorted.
using json = nlohmann::ordered_json;

constexpr int kIndent = 2;
// Where the list stands in the document; it is written in its place piece by
// piece, and everything around it is laid out by the library as a whole.
constexpr std::string_view kEmptyList = "\"callers\": []";

// Texts from the BBS's files are code page 437; a document is UTF-8.
std::string Utf8(std::string_view cp437) {
  return codepage::Cp437ToUtf8(cp437);
}

json CallerEntry(const ListedCall& call) {
  return json{{"number", call.number},
              {"name", Utf8(call.name)},
              {"location", Utf8(call.location)},
              {"calls", call.calls},
              {"newUser", call.newUser}};
}

// The document with an empty list: its text before and after the list is
// the streamed document's.
json Document(const TodaysCalls& today) {
  json speeds = json::array();
  for (std::size_t i = 0; i < kSpeedItems.size(); ++i) {
    if (i == kLocalSpeedItem || !SpeedItemShown(i, today.statisticsConfig)) continue;
    speeds.push_back(json{{"speed", kSpeedItems[i].speed}, {"calls", today.speeds[i]}});
  }
  return json{
      {"program", DoorState.ProgramName.str()},
      {"version", DoorState.ProgramVersion.str()},
      {"callers", json::array()},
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
}

struct Writer {
  DocumentSink sink;
  std::size_t written = 0;
};

void WriteEntry(const ListedCall& call, void* context) {
  Writer& writer = *static_cast<Writer*>(context);
  json entry = CallerEntry(call);
  entry["logOn"] = Utf8(call.logOn);
  entry["logOff"] = Utf8(call.logOff);
  // An entry stands two levels deep: each of its lines is indented by two
  // more steps than when it stands alone.
  std::string text = entry.dump(kIndent);
  std::string indented = writer.written == 0 ? "[\n    " : ",\n    ";
  indented.reserve(indented.size() + text.size() + text.size() / 8);
  for (char c : text) {
    indented.push_back(c);
    if (c == '\n') indented += "    ";
  }
  writer.sink(indented);
  ++writer.written;
}

}  // namespace

void WriteJsonReport(DocumentSink sink) {
  // The program's name and version are known before anything is read.
  std::string head = Document(TodaysCalls{}).dump(kIndent);
  head.resize(head.find(kEmptyList) + kEmptyList.size() - 2);
  sink(head);
  Writer writer{sink};
  TodaysCalls today = GatherTodaysCalls(&WriteEntry, &writer);
  std::string tail = Document(today).dump(kIndent);
  tail.erase(0, tail.find(kEmptyList) + kEmptyList.size());
  sink(writer.written == 0 ? "[]" : "\n  ]");
  sink(tail + "\n");
}
