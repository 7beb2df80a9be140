// `brinvale report` on large caller logs.

#include "bench/bench.h"

namespace bench {

Ended RunReport(const std::string& door, const std::string& format, const fs::path& node) {
  program_run::Launch launch;
  launch.program = door;
  launch.arguments = {"report", format, "node1"};
  launch.directory = node;
  launch.line = program_run::Line::kNone;  // the document goes to /dev/null
  program_run::Process run(launch);
  if (!run.SetupError().empty() || !run.Finish(std::chrono::minutes(10)) || run.Status() != 0) {
    Die("the report failed");
  }
  Ended ended;
  ended.maxRssKb = run.MaxRssKb();
  ended.cpuMs = run.CpuSeconds() * 1000.0;
  return ended;
}

void ReportScale(const Settings& s, const fs::path& node) {
  for (std::size_t records : s.scales) {
    WriteLog(node / "bbs" / "LASTCALL.BBS", records);
    for (const std::string format : {"--json", "--html"}) {
      Ended ended = RunReport(s.door, format, node);
      const std::string what = "report " + format + ", " + std::to_string(records) + " records";
      Row(what + ": peak KiB", std::to_string(ended.maxRssKb), "", "flat with the log");
      Row(what + ": CPU ms", Fixed(ended.cpuMs, 1), "", "");
    }
  }
}

// On a socket the line sends with send(2), which /proc/PID/io does not count
// among write calls; on pipes every call that sends bytes is a write(2) and is
// counted, and the line buffers both alike.

namespace {

// Milliseconds from start to end of a program whose standard output is a
// fresh file, or a pipe the benchmark empties as fast as it can.
double TimedRun(const std::vector<std::string>& words, const fs::path& dir,
                const std::optional<fs::path>& outputFile) {
  program_run::Launch launch;
  launch.program = words.front();
  launch.arguments.assign(words.begin() + 1, words.end());
  launch.directory = dir;
  launch.line = program_run::Line::kPipe;
  launch.outputFile = outputFile;
  launch.callerTail = kKeptBytes;
  const auto start = Clock::now();
  program_run::Process run(launch);
  if (!run.SetupError().empty() || !run.Finish(std::chrono::minutes(10)) || run.Status() != 0) {
    Die(words.front() + " failed");
  }
  return MsSince(start);
}

}  // namespace

// Each document written to a file and to a pipe, beside cat copying that same
// document to the same kind of place, runs interleaved so a busy moment
// weighs on both.
void ReportBesideCat(const Settings& s, const fs::path& node) {
  const std::size_t records = s.scales.back();
  WriteLog(node / "bbs" / "LASTCALL.BBS", records);
  const fs::path document = node / "document.out", copy = node / "copy.out";
  for (const std::string format : {"--json", "--html"}) {
    const std::vector<std::string> report = {s.door, "report", format, "node1"};
    const std::vector<std::string> cat = {"/bin/cat", document.string()};
    TimedRun(report, node, document);  // the log in the page cache, the document made
    const auto bytes = fs::file_size(document);
    for (bool toFile : {true, false}) {
      std::vector<double> door_ms, cat_ms;
      for (int run = 0; run < 5; ++run) {
        const fs::path reportTarget = node / "report-run.out";
        door_ms.push_back(TimedRun(
            report, node, toFile ? std::optional(reportTarget) : std::optional<fs::path>()));
        cat_ms.push_back(
            TimedRun(cat, node, toFile ? std::optional(copy) : std::optional<fs::path>()));
      }
      const double door = Median(door_ms), floor = Median(cat_ms);
      Row("report " + format + ", " + std::to_string(records) + " records, to a " +
              (toFile ? "file" : "pipe") + ": ms",
          Fixed(door, 1) + " (" + std::to_string(bytes >> 20) + " MiB)", Fixed(floor, 1) + " cat",
          "within 3x cat: " + Fixed(door / floor, 1) + "x");
    }
  }
  std::error_code ignored;
  for (const char* name : {"document.out", "copy.out", "report-run.out"}) {
    fs::remove(node / name, ignored);
  }
}

}  // namespace bench
