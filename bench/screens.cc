// Both screens as a caller meets them: key latency, start-up, whole sessions
// on large caller logs, and write calls per session.

#include "bench/bench.h"

namespace bench {

void KeyLatency(const Settings& s, const fs::path& node) {
  const std::size_t pages = 60;
  WriteLog(node / "bbs" / "LASTCALL.BBS", 18 * pages + 5);
  Child door = Spawn(s.door, kDoorArguments, node);
  Reader reader(door);
  std::vector<double> door_ms;
  int pressEnter = 0;
  while (true) {
    std::string_view prompt = reader.NextPrompt();
    if (prompt.empty()) Die("the session ended early");
    // After the statistics screen's prompt the door ends: nothing to time.
    if (prompt == kPressEnter && ++pressEnter == 2) {
      Send(door, "\r");
      break;
    }
    auto sent = Clock::now();
    Send(door, "\r");
    if (!reader.FirstByte()) Die("the session ended early");
    door_ms.push_back(MsSince(sent));
  }
  Reap(door);

  Child floor = Spawn(s.baseline, {"echo"}, node);
  Reader echo(floor);
  std::vector<double> floor_ms;
  for (int i = 0; i < 2000; ++i) {
    auto sent = Clock::now();
    Send(floor, "\r");
    if (!echo.FirstByte()) Die("the echo program stopped");
    floor_ms.push_back(MsSince(sent));
  }
  HangUp(floor);
  Reap(floor);

  auto both = [](const std::vector<double>& ms) {
    return Fixed(Median(ms), 3) + " (p90 " + Fixed(Percentile(ms, 0.9), 3) + ")";
  };
  Row("key to next screen: median ms, " + std::to_string(door_ms.size()) + " keys", both(door_ms),
      both(floor_ms) + " echo", "median at or under 0.108");
}

void StartUp(const Settings& s, const fs::path& node) {
  WriteLog(node / "bbs" / "LASTCALL.BBS", 3);
  std::vector<double> door_ms, floor_ms;
  for (int run = 0; run < s.startRuns; ++run) {
    Child door = Spawn(s.door, kDoorArguments, node);
    Reader reader(door);
    if (!reader.FirstByte()) Die("the door sent nothing");
    door_ms.push_back(MsSince(door.started) - kDriverWaitMs);
    HangUp(door);  // the door ends at once
    Reap(door);
  }
  const std::vector<std::string> files = {"files", "BRINVALE.CFG", "node1/DORINFO1.DEF",
                                          "node1/exitinfo.bbs", "bbs/LASTCALL.BBS"};
  for (int run = 0; run < 3 * s.startRuns; ++run) {
    Child floor = Spawn(s.baseline, files, node);
    Reader reader(floor);
    if (!reader.FirstByte()) Die("the baseline sent nothing");
    floor_ms.push_back(MsSince(floor.started));
    Reap(floor);
  }
  double door = Median(door_ms), floor = Median(floor_ms);
  Row("start to first byte: median ms", Fixed(door, 3) + " (less 1000)",
      Fixed(floor, 3) + " open+read 4", "within 2x: " + Fixed(door / floor, 1) + "x");
}

struct Session {
  double ms = 0;  // start to the last prompt, the driver wait taken off
  std::size_t bytes = 0;
  std::uint64_t writes = 0;
  long maxRssKb = 0;
  double cpuMs = 0;
};

// One whole session, every prompt answered as soon as it shows.
Session WholeSession(const Settings& s, const fs::path& node, Wire wire = Wire::kSocket) {
  Child door = Spawn(s.door, kDoorArguments, node, wire);
  Reader reader(door);
  int pressEnter = 0;
  Session session;
  while (true) {
    std::string_view prompt = reader.NextPrompt(600);
    if (prompt.empty()) Die("the session ended before its last prompt");
    if (prompt == kPressEnter && ++pressEnter == 2) break;
    Send(door, "\r");
  }
  session.ms = MsSince(door.started) - kDriverWaitMs;
  // At the last prompt the door has sent everything and waits; nothing more
  // will be written until the key.
  session.bytes = reader.total();
  session.writes = WriteCalls(door.pid);
  Send(door, "\r");
  Ended ended = Reap(door);
  session.maxRssKb = ended.maxRssKb;
  session.cpuMs = ended.cpuMs;
  return session;
}

void Scale(const Settings& s, const fs::path& node) {
  for (bool hidden : {false, true})
    for (std::size_t records : s.scales) {
      const fs::path log = node / "bbs" / "LASTCALL.BBS";
      WriteLog(log, records, hidden);
      const std::string what = hidden ? "three passes, " + std::to_string(records) + " hidden calls"
                                      : "both screens, " + std::to_string(records) + " records";
      const std::vector<std::string> reads = {"files", log.string(), log.string(), log.string()};
      Child warm = Spawn(s.baseline, reads, node);
      Reap(warm);
      Session session = WholeSession(s, node);
      std::vector<double> floor_ms;
      std::vector<double> floorCpu;
      long floorRss = 0;
      for (int run = 0; run < 3; ++run) {
        Child floor = Spawn(s.baseline, reads, node);
        Ended ended = Reap(floor);
        floor_ms.push_back(MsSince(floor.started));
        floorCpu.push_back(ended.cpuMs);
        floorRss = std::max(floorRss, ended.maxRssKb);
      }
      const double floor = Median(floor_ms);
      Row(what + ": elapsed ms", Fixed(session.ms, 1), Fixed(floor, 1) + " read x3",
          Fixed(session.ms / floor, 1) + "x the reads");
      // The caller answers every page's pause, so the elapsed time holds one
      // round trip per page; the door's own CPU time does not.
      Row(what + ": CPU ms", Fixed(session.cpuMs, 1), Fixed(Median(floorCpu), 1) + " read x3",
          Fixed(session.cpuMs / std::max(Median(floorCpu), 0.1), 1) + "x the reads");
      Row(what + ": peak KiB", std::to_string(session.maxRssKb), std::to_string(floorRss), "");
    }
}

// `brinvale report` on the same logs: the document goes to /dev/null, and
// its peak memory should not grow with the log, as the session's does not.
void Writes(const Settings& s, const fs::path& node) {
  for (std::size_t records : {std::size_t{3}, std::size_t{1000}}) {
    WriteLog(node / "bbs" / "LASTCALL.BBS", records);
    Session session = WholeSession(s, node, Wire::kPipes);
    const double perWrite =
        session.writes ? static_cast<double>(session.bytes) / static_cast<double>(session.writes)
                       : 0;
    Row("writes per session on pipes, " + std::to_string(records) + " records",
        std::to_string(session.writes) + " for " + std::to_string(session.bytes) + " B",
        Fixed(perWrite, 0) + " B per write", "keep 512 B or more per write");
  }
}

}  // namespace bench
