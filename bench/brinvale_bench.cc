// Measures the built door from outside, as a BBS and its caller see it, and
// sets each figure beside the same figure for a plain C program measured in
// the same run, so a slow machine slows both columns alike.
//
//   brinvale_bench [--quick] [--door=PATH] [--baseline=PATH] [--kit-door=PATH]
//                  [--span=SECONDS] [--only=idle,wait,latency,startup,writes,scale,report,kit]
//
// Figures: idle cost at a prompt (CPU and wake-ups) headless, with a watch
// directory, with a watcher and in a local session, the status bar's lag,
// write calls to the sysop's terminal and to a watcher, poll calls per key, private memory
// per node, key latency, start-up, both screens on large caller logs with
// peak memory, the report's peak memory on the same logs, and write calls
// per session; and the example door on the kit beside Brinvale, idle at its
// prompt and in bytes per write. Nothing here is a pass or fail: the numbers are for a person. The
// local session and the system-call counts need tmux and strace; without them those rows say so.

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
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::string_view kPressEnter = "Press Enter to Continue";
constexpr std::string_view kPause = "PAUSE";
constexpr std::string_view kKitQuestion = "(Y/N) ";  // the example kit door's one prompt
constexpr double kDriverWaitMs = 1000.0;             // the door's pause after opening a remote line

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "brinvale_bench: %s\n", why.c_str());
  std::exit(2);
}

// --- The files a BBS leaves for the door -----------------------------------

void PutText(std::string& bytes, std::size_t offset, std::string_view text) {
  bytes[offset] = static_cast<char>(text.size());
  bytes.replace(offset + 1, text.size(), text);
}

void PutLittle(std::string& bytes, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

std::string CallRecord(std::size_t n, bool hidden) {
  std::string record(118, '\0');
  PutText(record, 1, "Caller " + std::to_string(n));
  PutText(record, 37, "Handle " + std::to_string(n));
  PutText(record, 73, "City " + std::to_string(n % 1000));
  static constexpr std::uint16_t kSpeeds[] = {0, 2400, 9600, 14400, 28800};
  PutLittle(record, 99, kSpeeds[n % 5], 2);
  PutLittle(record, 101, static_cast<std::uint32_t>(1 + n % 7), 4);
  PutText(record, 105, "10:00");
  PutText(record, 111, "10:30");
  if (hidden) record[117] = 1;
  return record;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Die("cannot write " + path.string());
}

// A hidden call is read by all three passes but listed by none, so a log of
// them measures the passes without the screen's output to the caller.
void WriteLog(const fs::path& path, std::size_t records, bool hidden = false) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk;
  for (std::size_t n = 1; n <= records; ++n) {
    chunk += CallRecord(n, hidden);
    if (chunk.size() > (1u << 20) || n == records) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  if (!out) Die("cannot write " + path.string());
}

// A node in `dir`: configuration, drop file and exit information; the caller
// log is written separately so one node serves every log size.
void WriteNode(const fs::path& dir) {
  std::string config(67, '\0');
  const std::int16_t colours[13] = {1, 9, 14, 15, 10, 11, 12, 13, 6, 5, 4, 2, 3};
  for (std::size_t i = 0; i < 13; ++i) {
    PutLittle(config, 2 * i, static_cast<std::uint16_t>(colours[i]), 2);
  }
  config[26] = 'N';
  PutLittle(config, 27, 28800, 2);
  PutLittle(config, 29, 2400, 2);
  PutText(config, 31, "Bench");
  PutText(config, 51, "bbs\\");
  WriteFile(dir / "BRINVALE.CFG", config);

  std::string drop;
  for (const char* line : {"Bench BBS", "SYS", "OP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE",
                           "Springfield", "1", "100", "60"}) {
    drop += std::string(line) + "\r\n";
  }
  WriteFile(dir / "node1" / "DORINFO1.DEF", drop);

  std::string exitInfo(2363, '\0');
  PutText(exitInfo, 241, "John Doe");
  PutText(exitInfo, 241 + 36, "Springfield");
  PutText(exitInfo, 241 + 266, "Johnny");
  PutLittle(exitInfo, 241 + 456, 7, 4);
  WriteFile(dir / "node1" / "exitinfo.bbs", exitInfo);
}

// --- Processes -------------------------------------------------------------

struct Child {
  pid_t pid = -1;
  int line = -1;  // our end of the caller's connection: what the door sends
  int keys = -1;  // where the caller's keys go in; the same socket, or a pipe
  Clock::time_point started;
};

// How the caller's connection reaches the door's standard input and output.
enum class Wire {
  kSocket,  // one socket, as a telnet daemon hands over
  kPipes,   // two pipes, whose write calls the kernel counts in /proc/PID/io
};

// Starts `program` in `dir` with the caller's connection on standard input
// and output and standard error thrown away (the door's final page dump).
Child Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const fs::path& dir, Wire wire = Wire::kSocket) {
  int doorIn = -1, doorOut = -1, ourIn = -1, ourOut = -1;
  if (wire == Wire::kSocket) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) Die("socketpair");
    doorIn = doorOut = pair[1];
    ourIn = ourOut = pair[0];
  } else {
    int toDoor[2], fromDoor[2];
    if (::pipe2(toDoor, O_CLOEXEC) != 0 || ::pipe2(fromDoor, O_CLOEXEC) != 0) Die("pipe");
    doorIn = toDoor[0];
    ourOut = toDoor[1];
    ourIn = fromDoor[0];
    doorOut = fromDoor[1];
  }
  std::vector<std::string> words = arguments;
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string where = dir.string();
  Child child;
  child.started = Clock::now();
  child.pid = ::fork();
  if (child.pid < 0) Die("fork");
  if (child.pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(doorIn, 0);
    ::dup2(doorOut, 1);
    ::dup2(null, 2);
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(doorIn);
  if (doorOut != doorIn) ::close(doorOut);
  child.line = ourIn;
  child.keys = ourOut;
  return child;
}

// The caller hangs up: the door sees its line end.
void HangUp(Child& child) {
  if (child.keys >= 0 && child.keys != child.line) ::close(child.keys);
  if (child.line >= 0) ::close(child.line);
  child.line = child.keys = -1;
}

struct Ended {
  int status = 0;
  long maxRssKb = 0;
  double cpuMs = 0;  // user and system time of the whole run
};

Ended Reap(Child& child) {
  Ended ended;
  rusage usage{};
  if (::wait4(child.pid, &ended.status, 0, &usage) < 0) Die("wait4");
  ended.maxRssKb = usage.ru_maxrss;
  for (const timeval& t : {usage.ru_utime, usage.ru_stime}) {
    ended.cpuMs += static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  }
  HangUp(child);
  return ended;
}

void Send(const Child& child, std::string_view bytes) {
  // SIGPIPE is ignored, so a door that has gone shows here as a failed write.
  if (::write(child.keys, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    Die("the door stopped taking keys");
  }
}

// Reads what the door sends and finds its prompts without keeping megabytes
// of screens: only the tail that a prompt could straddle is kept.
class Reader {
 public:
  explicit Reader(int descriptor) : descriptor_(descriptor) {}

  // Waits for the next prompt; returns it, or empty at the end of the line.
  std::string_view NextPrompt(double secondsAllowed = 120) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(secondsAllowed));
    while (true) {
      std::size_t pause = tail_.find(kPause), enter = tail_.find(kPressEnter);
      std::size_t at = std::min(pause, enter);
      if (at != std::string::npos) {
        std::string_view prompt = at == pause ? kPause : kPressEnter;
        tail_.erase(0, at + prompt.size());
        return prompt;
      }
      if (tail_.size() > kPressEnter.size()) tail_.erase(0, tail_.size() - kPressEnter.size());
      if (!Fill(deadline)) return {};
    }
  }

  // Waits for `text` after what earlier calls found; false at the end of
  // the line.
  bool Until(std::string_view text, double secondsAllowed = 120) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(secondsAllowed));
    while (true) {
      if (std::size_t at = tail_.find(text); at != std::string::npos) {
        tail_.erase(0, at + text.size());
        return true;
      }
      if (tail_.size() > text.size()) tail_.erase(0, tail_.size() - text.size());
      if (!Fill(deadline)) return false;
    }
  }

  // Waits for the first byte after now; false at the end of the line.
  bool FirstByte(double secondsAllowed = 30) {
    std::size_t before = total_;
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(secondsAllowed));
    while (total_ == before) {
      if (!Fill(deadline)) return false;
    }
    return true;
  }

  std::size_t total() const { return total_; }

 private:
  bool Fill(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) Die("the door sent nothing in time");
    pollfd in{descriptor_, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) return true;
    char buffer[65536];
    ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    if (got <= 0) return false;
    total_ += static_cast<std::size_t>(got);
    tail_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int descriptor_;
  std::string tail_;
  std::size_t total_ = 0;
};

// --- What the kernel counts for a process ----------------------------------

std::string ReadProc(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Nanoseconds on a CPU; the scheduler's own count, finer than clock ticks.
std::uint64_t CpuNs(pid_t pid) {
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

std::uint64_t Field(const std::string& text, std::string_view name) {
  std::size_t at = text.find(name);
  if (at == std::string::npos) Die("no " + std::string(name) + " in /proc");
  return std::stoull(text.substr(at + name.size()));
}

// Each sleep that ends, by a timeout or by input, is one voluntary switch.
std::uint64_t Wakeups(pid_t pid) {
  return Field(ReadProc(pid, "status"), "voluntary_ctxt_switches:");
}

std::uint64_t WriteCalls(pid_t pid) {
  return Field(ReadProc(pid, "io"), "syscw:");
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

std::string Fixed(double value, int decimals = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void Row(const std::string& figure, const std::string& door, const std::string& floor,
         const std::string& goal) {
  std::printf("%-48s %-24s %-24s %s\n", figure.c_str(), door.c_str(), floor.c_str(), goal.c_str());
  std::fflush(stdout);
}

struct Settings {
  std::string door = BRINVALE_BINARY;
  std::string baseline = BRINVALE_BASELINE;
  std::string kitDoor = KIT_DOOR_BINARY;
  double idleSeconds = 10;
  int startRuns = 10;
  std::vector<std::size_t> scales = {1000, 100000, 1000000};
  std::string only;  // comma-separated figure names; empty for all
  fs::path work;
};

const std::vector<std::string> kDoorArguments = {"node1"};

// --- The figures -----------------------------------------------------------

void IdleCost(const Settings& s, const fs::path& node) {
  WriteLog(node / "bbs" / "LASTCALL.BBS", 3);
  Child door = Spawn(s.door, kDoorArguments, node);
  Reader reader(door.line);
  if (reader.NextPrompt() != kPressEnter) Die("no first prompt");
  Child floor = Spawn(s.baseline, {"idle"}, node);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::uint64_t doorCpu = CpuNs(door.pid), floorCpu = CpuNs(floor.pid);
  std::uint64_t doorWakes = Wakeups(door.pid), floorWakes = Wakeups(floor.pid);
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(s.idleSeconds));
  double seconds = MsSince(start) / 1000.0;
  doorCpu = CpuNs(door.pid) - doorCpu;
  floorCpu = CpuNs(floor.pid) - floorCpu;
  doorWakes = Wakeups(door.pid) - doorWakes;
  floorWakes = Wakeups(floor.pid) - floorWakes;

  auto perMinute = [&](std::uint64_t ns) {
    return Fixed(static_cast<double>(ns) / 1e6 / seconds * 60.0);
  };
  auto perSecond = [&](std::uint64_t n) { return Fixed(static_cast<double>(n) / seconds); };
  Row("idle at a prompt: CPU ms per minute", perMinute(doorCpu), perMinute(floorCpu),
      "keep 5-9 ms or less");
  Row("idle at a prompt: wake-ups per second", perSecond(doorWakes), perSecond(floorWakes),
      "at most 0.10 headless");

  HangUp(floor);
  Reap(floor);
  Send(door, "\r");
  if (reader.NextPrompt() != kPressEnter) Die("no second prompt");
  Send(door, "\r");
  Reap(door);
}

void KeyLatency(const Settings& s, const fs::path& node) {
  const std::size_t pages = 60;
  WriteLog(node / "bbs" / "LASTCALL.BBS", 18 * pages + 5);
  Child door = Spawn(s.door, kDoorArguments, node);
  Reader reader(door.line);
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
  Reader echo(floor.line);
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
      both(floor_ms) + " echo", "median under 1 ms");
}

void StartUp(const Settings& s, const fs::path& node) {
  WriteLog(node / "bbs" / "LASTCALL.BBS", 3);
  std::vector<double> door_ms, floor_ms;
  for (int run = 0; run < s.startRuns; ++run) {
    Child door = Spawn(s.door, kDoorArguments, node);
    Reader reader(door.line);
    if (!reader.FirstByte()) Die("the door sent nothing");
    door_ms.push_back(MsSince(door.started) - kDriverWaitMs);
    HangUp(door);  // the door ends at once
    Reap(door);
  }
  const std::vector<std::string> files = {"files", "BRINVALE.CFG", "node1/DORINFO1.DEF",
                                          "node1/exitinfo.bbs", "bbs/LASTCALL.BBS"};
  for (int run = 0; run < 3 * s.startRuns; ++run) {
    Child floor = Spawn(s.baseline, files, node);
    Reader reader(floor.line);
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
  Reader reader(door.line);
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

// --- The wait: sleeping, ticking, and what a key costs -----------------------

// Private_Clean + Private_Dirty and the peak resident set, in kB.
std::string MemoryOf(pid_t pid) {
  std::string rollup = ReadProc(pid, "smaps_rollup");
  if (rollup.empty()) return "no smaps_rollup";
  std::uint64_t privateKb = Field(rollup, "Private_Clean:") + Field(rollup, "Private_Dirty:");
  std::uint64_t peakKb = Field(ReadProc(pid, "status"), "VmHWM:");
  return std::to_string(privateKb) + " kB private, " + std::to_string(peakKb) + " kB peak";
}

bool Have(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A watcher speaking the watch protocol: says hello, then keeps the page's
// status bar row and the door's own count from the status frames, so the
// bar's lag behind the count can be timed.
class PageWatcher {
 public:
  bool Connect(const fs::path& socketPath) {
    descriptor_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socketPath.string();
    if (descriptor_ < 0 || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return false;
    }
    const char hello[] = {'\x81', 7, 0, 'B', 'R', 'V', 'W', 1, 0, 0};
    return ::write(descriptor_, hello, sizeof hello) == static_cast<ssize_t>(sizeof hello);
  }
  ~PageWatcher() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  // Reads frames for `seconds`, noting when each count first showed.
  void Watch(double seconds) {
    auto end = Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd in{descriptor_, POLLIN, 0};
      if (::poll(&in, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      char chunk[16384];
      ssize_t got = ::read(descriptor_, chunk, sizeof chunk);
      if (got <= 0) return;
      buffer_.append(chunk, static_cast<std::size_t>(got));
      Frames();
    }
  }

  // Milliseconds from the door's count reaching a figure to the bar showing it.
  std::vector<double> Lags() const {
    std::vector<double> lags;
    for (const auto& [seconds, counted] : counted_) {
      auto shown = shown_.find(seconds);
      if (shown != shown_.end()) lags.push_back(MsBetween(counted, shown->second));
    }
    return lags;
  }

 private:
  static double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  }
  static std::uint32_t Little(const std::string& b, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return value;
  }

  void Frames() {
    while (buffer_.size() >= 3) {
      std::size_t length = Little(buffer_, 1, 2);
      if (buffer_.size() < 3 + length) return;
      std::string payload = buffer_.substr(3, length);
      auto type = static_cast<unsigned char>(buffer_[0]);
      buffer_.erase(0, 3 + length);
      auto now = Clock::now();
      if (type == 0x02 && payload.size() >= 8 + 4000) {
        for (int column = 1; column <= 80; ++column) {
          row_[static_cast<std::size_t>(column - 1)] =
              payload[8 + 2 * static_cast<std::size_t>(24 * 80 + column - 1)];
        }
      } else if (type == 0x03 && payload.size() >= 10) {
        std::size_t at = 10;
        std::size_t runs = Little(payload, 8, 2);
        for (std::size_t run = 0; run < runs && at + 3 <= payload.size(); ++run) {
          int column = static_cast<unsigned char>(payload[at]);
          int row = static_cast<unsigned char>(payload[at + 1]);
          int count = static_cast<unsigned char>(payload[at + 2]);
          at += 3;
          for (int i = 0; i < count && at + 2 <= payload.size(); ++i, at += 2) {
            if (row == 25 && column + i >= 1 && column + i <= 80) {
              row_[static_cast<std::size_t>(column + i - 1)] = payload[at];
            }
          }
        }
      } else if (type == 0x04 && payload.size() >= 9) {
        auto left = static_cast<std::int32_t>(Little(payload, 5, 4));
        counted_.emplace(left, now);
      }
      // The time left stands at column 74 as minutes:seconds.
      int minutes = 0, seconds = 0;
      if (std::sscanf(row_.substr(73, 6).c_str(), "%d:%d", &minutes, &seconds) == 2) {
        shown_.emplace(minutes * 60 + seconds, now);
      }
    }
  }

  int descriptor_ = -1;
  std::string buffer_;
  std::string row_ = std::string(80, ' ');
  std::map<std::int32_t, Clock::time_point> counted_;
  std::map<std::int32_t, Clock::time_point> shown_;
};

struct IdleFigures {
  double cpuMsPerMinute = 0;
  double wakeupsPerSecond = 0;
};

IdleFigures IdleOver(pid_t pid, double seconds, const std::function<void(double)>& meanwhile) {
  std::uint64_t cpu = CpuNs(pid), wakes = Wakeups(pid);
  auto start = Clock::now();
  meanwhile(seconds);
  double span = MsSince(start) / 1000.0;
  IdleFigures f;
  f.cpuMsPerMinute = static_cast<double>(CpuNs(pid) - cpu) / 1e6 / span * 60.0;
  f.wakeupsPerSecond = static_cast<double>(Wakeups(pid) - wakes) / span;
  return f;
}

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Write calls to the process's terminal over `seconds`, counted by strace.
std::string TerminalWritesPerSecond(pid_t pid, double seconds, const fs::path& work) {
  if (!Have("strace")) return "strace not found";
  fs::path log = work / "terminal-writes.txt";
  std::string command = "timeout " + Fixed(seconds, 1) + " strace -qq -e trace=write -p " +
                        std::to_string(pid) + " -o " + log.string() + " 2>/dev/null";
  [[maybe_unused]] int ignored = std::system(command.c_str());
  std::ifstream in(log);
  std::string line;
  int writes = 0;
  while (std::getline(in, line)) {
    int descriptor = -1;
    if (std::sscanf(line.c_str(), "write(%d,", &descriptor) != 1) continue;
    std::error_code failed;
    fs::path target = fs::read_symlink(
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor), failed);
    if (!failed && target.string().starts_with("/dev/pts/")) ++writes;
  }
  return Fixed(writes / seconds);
}

// Send and write calls to the watcher's socket over `seconds`, counted by
// strace while the watcher goes on reading: the door's own descriptors that
// are sockets, other than the caller's line on 0 and 1.
std::string WatcherWritesPerSecond(pid_t pid, double seconds, const fs::path& work,
                                   PageWatcher& watcher) {
  if (!Have("strace")) return "strace not found";
  fs::path log = work / "watcher-writes.txt";
  std::string command = "timeout " + Fixed(seconds, 1) +
                        " strace -qq -e trace=write,writev,send,sendto,sendmsg -p " +
                        std::to_string(pid) + " -o " + log.string() + " 2>/dev/null";
  std::thread tracer([&] { [[maybe_unused]] int ignored = std::system(command.c_str()); });
  watcher.Watch(seconds + 0.3);
  tracer.join();
  std::ifstream in(log);
  std::string line;
  int writes = 0;
  while (std::getline(in, line)) {
    std::size_t open = line.find('(');
    if (open == std::string::npos) continue;
    int descriptor = -1;
    if (std::sscanf(line.c_str() + open + 1, "%d,", &descriptor) != 1 || descriptor <= 2) continue;
    std::error_code failed;
    fs::path target = fs::read_symlink(
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor), failed);
    if (!failed && target.string().starts_with("socket:")) ++writes;
  }
  return Fixed(writes / seconds);
}

void Wait(const Settings& s, const fs::path& node) {
  WriteLog(node / "bbs" / "LASTCALL.BBS", 3);
  const fs::path watchDir = node / "watch";
  fs::create_directories(watchDir);
  fs::permissions(watchDir, fs::perms::owner_all, fs::perm_options::replace);
  Child floor = Spawn(s.baseline, {"idle"}, node);
  Sleep(0.3);
  IdleFigures base = IdleOver(floor.pid, s.idleSeconds, Sleep);
  std::string baseMemory = MemoryOf(floor.pid);
  // A BBS runs a door per node: beside a second copy, the program's own
  // pages are shared and what is left is each node's own.
  Child floorBeside = Spawn(s.baseline, {"idle"}, node);
  Sleep(0.3);
  std::string baseNodeMemory = MemoryOf(floor.pid);
  HangUp(floorBeside);
  Reap(floorBeside);
  HangUp(floor);
  Reap(floor);

  // Asleep when nobody looks; on the second when someone does.
  auto row = [&](const std::string& setting, const IdleFigures& f, const char* goal) {
    Row("idle, " + setting + ": CPU ms per minute", Fixed(f.cpuMsPerMinute),
        Fixed(base.cpuMsPerMinute), "");
    Row("idle, " + setting + ": wake-ups per second", Fixed(f.wakeupsPerSecond),
        Fixed(base.wakeupsPerSecond), goal);
  };
  const char* asleep = "at most 0.10";
  const char* ticking = "1.00, on the second";
  // A door at its first prompt, the caller reading it.
  auto atPrompt = [&](std::vector<std::string> arguments) {
    arguments.push_back("node1");
    Child door = Spawn(s.door, arguments, node);
    Reader reader(door.line);
    if (reader.NextPrompt() != kPressEnter) Die("no first prompt");
    Sleep(0.3);
    return door;
  };
  auto finish = [&](Child& door) {
    HangUp(door);
    Reap(door);
  };

  Child headless = atPrompt({});
  row("headless, unwatched", IdleOver(headless.pid, s.idleSeconds, Sleep), asleep);
  std::string headlessMemory = MemoryOf(headless.pid);
  Child second = atPrompt({});
  std::string nodeMemory = MemoryOf(headless.pid);
  finish(second);
  finish(headless);

  Child published = atPrompt({"--watch-dir=" + watchDir.string(), "--node=1"});
  row("watch directory, no watcher", IdleOver(published.pid, s.idleSeconds, Sleep), asleep);
  PageWatcher watcher;
  if (!watcher.Connect(watchDir / "node1.sock")) Die("cannot watch node 1");
  watcher.Watch(0.5);
  row("one watcher",
      IdleOver(published.pid, s.idleSeconds, [&](double seconds) { watcher.Watch(seconds); }),
      ticking);
  std::string watchedMemory = MemoryOf(published.pid);
  Row("one watcher: write calls per second to it",
      WatcherWritesPerSecond(published.pid, std::min(s.idleSeconds, 5.0), node, watcher), "",
      "1.00");
  std::vector<double> lags = watcher.Lags();
  Row("status bar behind the door's count: median ms, " + std::to_string(lags.size()) + " s",
      Fixed(Median(lags), 1) + " (max " +
          Fixed(lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end()), 1) + ")",
      "", "within 100 ms");
  finish(published);

  std::string localMemory = "tmux not found", terminalWrites = "tmux not found";
  if (Have("tmux")) {
    const std::string server = "-S " + (node / "tmux.sock").string();
    std::string start = "tmux " + server + " new-session -d -x 80 -y 25 \"cd " + node.string() +
                        " && exec " + s.door + " --speed=0 node1\"";
    if (std::system(start.c_str()) != 0) Die("tmux would not start");
    Sleep(1.5);
    std::string pidText;
    {
      std::string ask =
          "tmux " + server + " display -p '#{pane_pid}' > " + (node / "pane.txt").string();
      if (std::system(ask.c_str()) != 0) Die("no tmux pane");
      std::ifstream in(node / "pane.txt");
      in >> pidText;
    }
    auto pid = static_cast<pid_t>(std::stol(pidText));
    row("local session in tmux", IdleOver(pid, s.idleSeconds, Sleep), ticking);
    localMemory = MemoryOf(pid);
    terminalWrites = TerminalWritesPerSecond(pid, std::min(s.idleSeconds, 5.0), node);
    std::string stop = "tmux " + server + " kill-server";
    [[maybe_unused]] int ignored = std::system(stop.c_str());
  }
  Row("local session: write calls per second to the terminal", terminalWrites, "", "1.00");
  Row("memory, headless node", headlessMemory, baseMemory, "");
  Row("memory, headless node beside a second", nodeMemory, baseNodeMemory,
      "private at most the peer's");
  Row("memory, watched node", watchedMemory, baseMemory, "");
  Row("memory, local session", localMemory, baseMemory, "");
}

// poll calls per key: a session of few keys against one of many, under strace,
// so start-up and the end cancel out.
void PollsPerKey(const Settings& s, const fs::path& node) {
  if (!Have("strace")) {
    Row("poll calls per key", "strace not found", "", "at most 2");
    return;
  }
  auto polls = [&](std::size_t pages) {
    WriteLog(node / "bbs" / "LASTCALL.BBS", 18 * pages + 5);
    fs::path log = node / "polls.txt";
    Child door = Spawn("/usr/bin/env",
                       {"strace", "-f", "-qq", "-c", "-o", log.string(), "-e", "trace=poll,ppoll",
                        s.door, "node1"},
                       node);
    Reader reader(door.line);
    int keys = 0;
    for (std::string_view prompt; !(prompt = reader.NextPrompt()).empty();) {
      Send(door, "\r");
      ++keys;
    }
    Reap(door);
    std::ifstream in(log);
    std::string line;
    long calls = 0;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string percent, seconds, usecs, count, errors, name;
      fields >> percent >> seconds >> usecs >> count;
      if (line.find(" poll") != std::string::npos || line.find(" ppoll") != std::string::npos) {
        calls += std::stol(count);
      }
    }
    return std::pair<long, int>(calls, keys);
  };
  auto [fewPolls, fewKeys] = polls(1);
  auto [manyPolls, manyKeys] = polls(41);
  double perKey = manyKeys > fewKeys ? static_cast<double>(manyPolls - fewPolls) /
                                           static_cast<double>(manyKeys - fewKeys)
                                     : 0;
  Row("poll calls per key, key to next screen", Fixed(perKey), "", "at most 2");
}

// --- The example door on the kit, beside Brinvale ----------------------------

// Both doors on the same node and drop file, the caller on the same kind of
// line, so what differs is the door on top of the kit's layers. Each waits
// at its first prompt: Brinvale's first page, the kit door's question.
void KitDoorBeside(const Settings& s, const fs::path& node) {
  WriteLog(node / "bbs" / "LASTCALL.BBS", 3);
  auto atPrompt = [&](const std::string& program, std::string_view prompt, Wire wire) {
    Child door = Spawn(program, kDoorArguments, node, wire);
    Reader reader(door.line);
    if (!reader.Until(prompt)) Die(program + " showed no prompt");
    return std::pair<Child, std::size_t>(door, reader.total());
  };
  auto [kit, kitBytes] = atPrompt(s.kitDoor, kKitQuestion, Wire::kSocket);
  auto [door, doorBytes] = atPrompt(s.door, kPressEnter, Wire::kSocket);
  Sleep(0.3);
  // Over the same span, side by side, so a busy moment weighs on both.
  std::uint64_t kitCpu = CpuNs(kit.pid), doorCpu = CpuNs(door.pid);
  std::uint64_t kitWakes = Wakeups(kit.pid), doorWakes = Wakeups(door.pid);
  auto start = Clock::now();
  Sleep(s.idleSeconds);
  const double seconds = MsSince(start) / 1000.0;
  auto perMinute = [&](std::uint64_t ns) {
    return Fixed(static_cast<double>(ns) / 1e6 / seconds * 60.0);
  };
  auto perSecond = [&](std::uint64_t n) { return Fixed(static_cast<double>(n) / seconds); };
  Row("", "kit door", "brinvale", "");
  Row("kit door, idle at its prompt: CPU ms per minute", perMinute(CpuNs(kit.pid) - kitCpu),
      perMinute(CpuNs(door.pid) - doorCpu), "no more than brinvale");
  Row("kit door, idle at its prompt: wake-ups per second", perSecond(Wakeups(kit.pid) - kitWakes),
      perSecond(Wakeups(door.pid) - doorWakes), "at most 0.10 headless");
  HangUp(kit);
  Reap(kit);
  HangUp(door);
  Reap(door);

  // On pipes, where the kernel counts the write calls; at the prompt all
  // that comes before it has been sent.
  auto perWrite = [&](const std::string& program, std::string_view prompt) {
    auto [piped, bytes] = atPrompt(program, prompt, Wire::kPipes);
    const std::uint64_t writes = WriteCalls(piped.pid);
    HangUp(piped);
    Reap(piped);
    const double each = writes ? static_cast<double>(bytes) / static_cast<double>(writes) : 0;
    return Fixed(each, 0) + " (" + std::to_string(writes) + " for " + std::to_string(bytes) + " B)";
  };
  Row("kit door, to its first prompt on pipes: B per write", perWrite(s.kitDoor, kKitQuestion),
      perWrite(s.door, kPressEnter), "one write per prompt");
}

Settings ParseArguments(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--quick") {
      s.idleSeconds = 3;
      s.startRuns = 4;
      s.scales = {1000, 100000};
    } else if (a.starts_with("--door=")) {
      s.door = std::string(a.substr(7));
    } else if (a.starts_with("--baseline=")) {
      s.baseline = std::string(a.substr(11));
    } else if (a.starts_with("--kit-door=")) {
      s.kitDoor = std::string(a.substr(11));
    } else if (a.starts_with("--only=")) {
      s.only = "," + std::string(a.substr(7)) + ",";
    } else if (a.starts_with("--span=")) {
      s.idleSeconds = std::stod(std::string(a.substr(7)));
    } else {
      Die("usage: brinvale_bench [--quick] [--door=PATH] [--baseline=PATH] [--kit-door=PATH]"
          " [--span=SECONDS] [--only=idle,wait,latency,startup,writes,scale,report,kit]");
    }
  }
  s.door = fs::absolute(s.door).string();
  s.baseline = fs::absolute(s.baseline).string();
  s.kitDoor = fs::absolute(s.kitDoor).string();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s = ParseArguments(argc, argv);
  // A door that ends while we write to it must not end the benchmark.
  ::signal(SIGPIPE, SIG_IGN);
  std::string pattern = (fs::temp_directory_path() / "brinvale-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Die("mkdtemp");
  const fs::path node = pattern;
  WriteNode(node);

  utsname system{};
  ::uname(&system);
  std::printf("door %s\nbaseline %s\nkit door %s\nmachine %s %s, %ld CPUs\n\n", s.door.c_str(),
              s.baseline.c_str(), s.kitDoor.c_str(), system.sysname, system.release,
              ::sysconf(_SC_NPROCESSORS_ONLN));
  Row("figure", "brinvale", "baseline", "goal");
  auto wanted = [&](const char* name) {
    return s.only.empty() || s.only.find("," + std::string(name) + ",") != std::string::npos;
  };
  if (wanted("idle")) IdleCost(s, node);
  if (wanted("wait")) {
    Wait(s, node);
    PollsPerKey(s, node);
  }
  if (wanted("latency")) KeyLatency(s, node);
  if (wanted("startup")) StartUp(s, node);
  if (wanted("writes")) Writes(s, node);
  if (wanted("scale")) Scale(s, node);
  if (wanted("report")) ReportScale(s, node);
  if (wanted("kit")) KitDoorBeside(s, node);

  std::error_code ignored;
  fs::remove_all(node, ignored);
  return 0;
}
