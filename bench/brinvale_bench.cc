// Measures the built door from outside, as a BBS and its caller see it, and
// sets each figure beside the same figure for a plain C program measured in
// the same run, so a slow machine slows both columns alike.
//
//   brinvale_bench [--quick] [--door=PATH] [--baseline=PATH] [--span=SECONDS]
//                  [--only=idle,latency,startup,writes,scale,report]
//
// Figures: idle cost at a prompt (CPU and wake-ups), key latency, start-up,
// both screens on large caller logs with peak memory, the report's peak
// memory on the same logs, and write calls per session. Nothing here is a pass or fail: the numbers
// are for a person.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
constexpr double kDriverWaitMs = 1000.0;  // the door's pause after opening a remote line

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
      "keep 1.00");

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
    } else if (a.starts_with("--only=")) {
      s.only = "," + std::string(a.substr(7)) + ",";
    } else if (a.starts_with("--span=")) {
      s.idleSeconds = std::stod(std::string(a.substr(7)));
    } else {
      Die("usage: brinvale_bench [--quick] [--door=PATH] [--baseline=PATH] [--span=SECONDS]"
          " [--only=idle,latency,startup,writes,scale,report]");
    }
  }
  s.door = fs::absolute(s.door).string();
  s.baseline = fs::absolute(s.baseline).string();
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
  std::printf("door %s\nbaseline %s\nmachine %s %s, %ld CPUs\n\n", s.door.c_str(),
              s.baseline.c_str(), system.sysname, system.release, ::sysconf(_SC_NPROCESSORS_ONLN));
  Row("figure", "brinvale", "baseline", "goal");
  auto wanted = [&](const char* name) {
    return s.only.empty() || s.only.find("," + std::string(name) + ",") != std::string::npos;
  };
  if (wanted("idle")) IdleCost(s, node);
  if (wanted("latency")) KeyLatency(s, node);
  if (wanted("startup")) StartUp(s, node);
  if (wanted("writes")) Writes(s, node);
  if (wanted("scale")) Scale(s, node);
  if (wanted("report")) ReportScale(s, node);

  std::error_code ignored;
  fs::remove_all(node, ignored);
  return 0;
}
