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

struct Timed {
  double wallMs = 0;
  double cpuMs = 0;  // user and system time, every thread of the program
};

// One run of a program whose standard output is `outputFile`, or a pipe the
// benchmark empties as fast as it can. A file is removed before the clock
// starts, as a user's new name would be, so that neither side pays for
// truncating the last run's output.
Timed TimedRun(const std::vector<std::string>& words, const fs::path& dir,
               const std::optional<fs::path>& outputFile) {
  program_run::Launch launch;
  launch.program = words.front();
  launch.arguments.assign(words.begin() + 1, words.end());
  launch.directory = dir;
  launch.line = program_run::Line::kPipe;
  launch.outputFile = outputFile;
  launch.callerTail = kKeptBytes;
  if (outputFile) {
    std::error_code ignored;
    fs::remove(*outputFile, ignored);
  }
  const auto start = Clock::now();
  program_run::Process run(launch);
  if (!run.SetupError().empty() || !run.Finish(std::chrono::minutes(10)) || run.Status() != 0) {
    Die(words.front() + " failed");
  }
  Timed timed;
  timed.wallMs = MsSince(start);
  timed.cpuMs = run.CpuSeconds() * 1000.0;
  return timed;
}

constexpr int kRunsBesideCat = 5;

// The rows of one document to one kind of place: CPU, the goal, and wall
// time, each beside cat's median.
void BesideCatRows(const std::string& what, std::uintmax_t bytes, const std::vector<Timed>& door,
                   const std::vector<Timed>& cat) {
  auto median = [](const std::vector<Timed>& runs, double Timed::*figure) {
    std::vector<double> values;
    for (const Timed& run : runs) values.push_back(run.*figure);
    return Median(values);
  };
  const double doorCpu = median(door, &Timed::cpuMs), catCpu = median(cat, &Timed::cpuMs);
  const double doorWall = median(door, &Timed::wallMs), catWall = median(cat, &Timed::wallMs);
  Row(what + ": CPU ms", Fixed(doorCpu, 1) + " (" + std::to_string(bytes >> 20) + " MiB)",
      Fixed(catCpu, 1) + " cat", "at most 2x cat: " + Fixed(doorCpu / catCpu, 1) + "x");
  Row(what + ": wall ms", Fixed(doorWall, 1), Fixed(catWall, 1) + " cat",
      "beside cat: " + Fixed(doorWall / catWall, 1) + "x");
}

}  // namespace

// Each document written to a new file and into a pipe, beside cat copying
// that same document to the same kind of place, runs interleaved so a busy
// moment weighs on both.
void ReportBesideCat(const Settings& s, const fs::path& node) {
  const std::size_t records = s.scales.back();
  WriteLog(node / "bbs" / "LASTCALL.BBS", records);
  const fs::path document = node / "document.out", copy = node / "copy.out";
  const fs::path reportTarget = node / "report-run.out";
  for (const std::string format : {"--json", "--html"}) {
    const std::vector<std::string> report = {s.door, "report", format, "node1"};
    const std::vector<std::string> cat = {"/bin/cat", document.string()};
    TimedRun(report, node, document);  // the log in the page cache, the document made
    const auto bytes = fs::file_size(document);
    for (bool toFile : {true, false}) {
      std::vector<Timed> doorRuns, catRuns;
      for (int run = 0; run < kRunsBesideCat; ++run) {
        doorRuns.push_back(
            TimedRun(report, node, toFile ? std::optional(reportTarget) : std::nullopt));
        catRuns.push_back(TimedRun(cat, node, toFile ? std::optional(copy) : std::nullopt));
      }
      BesideCatRows("report " + format + ", " + std::to_string(records) + " records, to a " +
                        (toFile ? "file" : "pipe"),
                    bytes, doorRuns, catRuns);
    }
  }
  std::error_code ignored;
  for (const fs::path& made : {document, copy, reportTarget}) fs::remove(made, ignored);
}

}  // namespace bench
