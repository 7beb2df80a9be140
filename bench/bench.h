#pragma once

// What every figure of the benchmark stands on: the settings, starting the
// door and the baseline with the caller on a socket or pipes, reading what
// they send up to a prompt, and what the kernel counts for a process.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"

namespace bench {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::string_view kPressEnter = "Press Enter to Continue";
constexpr std::string_view kPause = "PAUSE";
constexpr std::string_view kKitPrompt = "for the poll: ";  // the example kit door's first prompt
constexpr double kDriverWaitMs = 1000.0;  // the door's pause after opening a remote line

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] inline void Die(const std::string& why) {
  std::fprintf(stderr, "brinvale_bench: %s\n", why.c_str());
  std::exit(2);
}

// --- Processes: started and read by the runner the tests use ---------------

// How the caller's connection reaches the door's standard input and output:
// kSocket, one socket as a telnet daemon hands over, or kPipes, two pipes
// whose write calls the kernel counts in /proc/PID/io.
using Wire = program_run::Line;

// Enough of what the door sent to find a prompt in; the rest is only counted.
inline constexpr std::size_t kKeptBytes = 1 << 16;

struct Child {
  std::unique_ptr<program_run::Process> run;
  pid_t pid = -1;
  Clock::time_point started;
};

// Starts `program` in `dir` with the caller's connection on standard input
// and output; standard error is read apart (the door's notes, never shown).
inline Child Spawn(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& dir, Wire wire = Wire::kSocket) {
  program_run::Launch launch;
  launch.program = program;
  launch.arguments = arguments;
  launch.directory = dir;
  launch.line = wire;
  launch.callerTail = kKeptBytes;
  Child child;
  child.started = Clock::now();
  child.run = std::make_unique<program_run::Process>(launch);
  if (!child.run->SetupError().empty()) Die(program + ": " + child.run->SetupError());
  child.pid = child.run->Pid();
  return child;
}

// The caller hangs up: the door sees its line end.
inline void HangUp(Child& child) {
  child.run->CloseCaller();
}

struct Ended {
  int status = 0;
  long maxRssKb = 0;
  double cpuMs = 0;  // user and system time of the whole run
};

inline Ended Reap(Child& child) {
  HangUp(child);
  if (!child.run->Finish(std::chrono::minutes(10))) Die("the program did not end");
  Ended ended;
  ended.status = child.run->Status();
  ended.maxRssKb = child.run->MaxRssKb();
  ended.cpuMs = child.run->CpuSeconds() * 1000.0;
  return ended;
}

inline void Send(const Child& child, std::string_view bytes) {
  // SIGPIPE is ignored, so a door that has gone shows here as a failed write.
  if (!child.run->Send(bytes)) Die("the door stopped taking keys");
}

// Finds the door's prompts in what it sends, without keeping megabytes of
// screens: the runner keeps only the tail that a prompt could be in.
class Reader {
 public:
  explicit Reader(Child& child) : run_(*child.run) {}

  // Waits for the next prompt; returns it, or empty at the end of the line.
  std::string_view NextPrompt(double secondsAllowed = 120) {
    static const std::vector<std::string> prompts = {std::string(kPause), std::string(kPressEnter)};
    const std::string found = run_.WaitForFirstOf(prompts, Allowed(secondsAllowed));
    if (found.empty()) return EndOrLate();
    return found == kPause ? kPause : kPressEnter;
  }

  // Waits for `text` after what earlier calls found; false at the end of
  // the line.
  bool Until(std::string_view text, double secondsAllowed = 120) {
    if (run_.WaitForText(std::string(text), Allowed(secondsAllowed))) return true;
    EndOrLate();
    return false;
  }

  // Waits for the first byte after now; false at the end of the line.
  bool FirstByte(double secondsAllowed = 30) {
    const std::size_t before = run_.CallerTotal();
    if (run_.WaitFor([&] { return run_.CallerTotal() > before; }, Allowed(secondsAllowed))) {
      return true;
    }
    EndOrLate();
    return false;
  }

  std::size_t total() const { return run_.CallerTotal(); }

 private:
  static Clock::duration Allowed(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }
  // Nothing found: the line ended, or the door is too slow to measure.
  std::string_view EndOrLate() {
    if (run_.Ended()) return {};
    Die("the door sent nothing in time");
  }

  program_run::Process& run_;
};

// --- What the kernel counts for a process ----------------------------------

inline std::string ReadProc(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Nanoseconds on a CPU; the scheduler's own count, finer than clock ticks.
inline std::uint64_t CpuNs(pid_t pid) {
  std::string text = ReadProc(pid, "schedstat");
  if (!text.empty()) return std::stoull(text);
  std::string stat = ReadProc(pid, "stat");
  std::size_t close = stat.rfind(')');
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  std::uint64_t ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stoull(field);
  }
  return ticks * 1000000000ull / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
}

inline std::uint64_t Field(const std::string& text, std::string_view name) {
  std::size_t at = text.find(name);
  if (at == std::string::npos) Die("no " + std::string(name) + " in /proc");
  return std::stoull(text.substr(at + name.size()));
}

// Each sleep that ends, by a timeout or by input, is one voluntary switch.
inline std::uint64_t Wakeups(pid_t pid) {
  return Field(ReadProc(pid, "status"), "voluntary_ctxt_switches:");
}

inline std::uint64_t WriteCalls(pid_t pid) {
  return Field(ReadProc(pid, "io"), "syscw:");
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

inline std::string Fixed(double value, int decimals = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

inline void Row(const std::string& figure, const std::string& door, const std::string& floor,
                const std::string& goal) {
  std::printf("%-48s %-24s %-24s %s\n", figure.c_str(), door.c_str(), floor.c_str(), goal.c_str());
  std::fflush(stdout);
}

struct Settings {
  std::string door = BRINVALE_BINARY;
  std::string baseline = BRINVALE_BASELINE;
  std::string kitDoor = KIT_DOOR_BINARY;
  std::string sharedRuntimeBaseline = BRINVALE_SHARED_RUNTIME_BASELINE;
  std::string staticDoor;         // the door of a fully static build, when one is given
  std::string sharedRuntimeDoor;  // the door of a shared-runtime build, when one is given
  std::string packageDoor;        // the door of the package preset's build, when one is given
  double idleSeconds = 10;
  int startRuns = 10;
  std::vector<std::size_t> scales = {1000, 100000, 1000000};
  std::string only;  // comma-separated figure names; empty for all
  fs::path work;     // the node's directory, kept, when one is given
};

inline const std::vector<std::string> kDoorArguments = {"node1"};

// Private_Clean + Private_Dirty and the peak resident set, in kB.
inline std::string MemoryOf(pid_t pid) {
  std::string rollup = ReadProc(pid, "smaps_rollup");
  if (rollup.empty()) return "no smaps_rollup";
  std::uint64_t privateKb = Field(rollup, "Private_Clean:") + Field(rollup, "Private_Dirty:");
  std::uint64_t peakKb = Field(ReadProc(pid, "status"), "VmHWM:");
  return std::to_string(privateKb) + " kB private, " + std::to_string(peakKb) + " kB peak";
}

inline bool Have(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct IdleFigures {
  double cpuMsPerMinute = 0;
  double wakeupsPerSecond = 0;
};

inline IdleFigures IdleOver(pid_t pid, double seconds,
                            const std::function<void(double)>& meanwhile) {
  std::uint64_t cpu = CpuNs(pid), wakes = Wakeups(pid);
  auto start = Clock::now();
  meanwhile(seconds);
  double span = MsSince(start) / 1000.0;
  IdleFigures f;
  f.cpuMsPerMinute = static_cast<double>(CpuNs(pid) - cpu) / 1e6 / span * 60.0;
  f.wakeupsPerSecond = static_cast<double>(Wakeups(pid) - wakes) / span;
  return f;
}

inline void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The node every figure runs on (files.cc): configuration, drop file and
// exit information in `dir`, from the fixture writers the tests use.
void WriteNode(const fs::path& dir);
// A caller log of `records` numbered calls; hidden ones are read by all three
// passes but listed by none, so a log of them measures the passes alone.
void WriteLog(const fs::path& path, std::size_t records, bool hidden = false);

// The figures, each printing its rows.
void IdleCost(const Settings& s, const fs::path& node);            // idle.cc
void Wait(const Settings& s, const fs::path& node);                // idle.cc
void PollsPerKey(const Settings& s, const fs::path& node);         // idle.cc
void WatcherWrites(const Settings& s, const fs::path& node);       // idle.cc
void KeyLatency(const Settings& s, const fs::path& node);          // screens.cc
void StartUp(const Settings& s, const fs::path& node);             // screens.cc
void Scale(const Settings& s, const fs::path& node);               // screens.cc
void Writes(const Settings& s, const fs::path& node);              // screens.cc
void ReportScale(const Settings& s, const fs::path& node);         // report.cc
void ReportBesideCat(const Settings& s, const fs::path& node);     // report.cc
void MemoryAmongSixteen(const Settings& s, const fs::path& node);  // memory.cc
void KitDoorBeside(const Settings& s, const fs::path& node);       // kit.cc
void LineSpeed(const Settings& s, const fs::path& node);           // line.cc

}  // namespace bench
