// `brinvale report` on large caller logs.

#include "bench/bench.h"

namespace bench {

Ended RunReport(const std::string& door, const std::string& format, const fs::path& node) {
  pid_t pid = ::fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(node.c_str()) != 0) ::_exit(126);
    ::execl(door.c_str(), door.c_str(), "report", format.c_str(), "node1", nullptr);
    ::_exit(127);
  }
  Ended ended;
  rusage usage{};
  if (::wait4(pid, &ended.status, 0, &usage) < 0) Die("wait4");
  ended.maxRssKb = usage.ru_maxrss;
  for (const timeval& t : {usage.ru_utime, usage.ru_stime}) {
    ended.cpuMs += static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  }
  if (!WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0) Die("the report failed");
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
  int ends[2] = {-1, -1};
  if (!outputFile && ::pipe2(ends, O_CLOEXEC) != 0) Die("pipe");
  std::vector<std::string> argv = words;
  std::vector<char*> pointers;
  for (std::string& word : argv) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  const std::string output = outputFile ? outputFile->string() : std::string();
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    int out = outputFile ? ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : ends[1];
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(null, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  if (!outputFile) {
    ::close(ends[1]);
    static char buffer[1 << 16];
    while (::read(ends[0], buffer, sizeof buffer) > 0) {
    }
    ::close(ends[0]);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) Die("waitpid");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die(words[0] + " failed");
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
      for (int run = 0; run < 3; ++run) {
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
