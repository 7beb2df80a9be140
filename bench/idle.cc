// Idle cost at a prompt: asleep when nobody looks, on the second when
// someone does; the status bar's lag, and poll calls per key.

#include "bench/bench.h"
#include "watch/watch_protocol.h"

namespace bench {

void IdleCost(const Settings& s, const fs::path& node) {
  WriteLog(node / "bbs" / "LASTCALL.BBS", 3);
  Child door = Spawn(s.door, kDoorArguments, node);
  Reader reader(door);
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

// --- The wait: sleeping, ticking, and what a key costs -----------------------

// A watcher speaking the watch protocol, through the watch library's own
// messages: says hello, then keeps the page and the door's own count from the
// frames, so the status bar's lag behind the count can be timed.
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
    const std::string hello = watch::Encode(watch::WatcherHello{});
    return ::write(descriptor_, hello.data(), hello.size()) == static_cast<ssize_t>(hello.size());
  }
  ~PageWatcher() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  // Reads frames for `seconds`, noting when each count first showed. A door
  // that ends the watch, or frames that do not read, end the benchmark: its
  // figures would otherwise be those of nobody watching.
  void Watch(double seconds) {
    auto end = Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd in{descriptor_, POLLIN, 0};
      if (::poll(&in, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      char chunk[16384];
      ssize_t got = ::read(descriptor_, chunk, sizeof chunk);
      if (got <= 0) Die("the door ended the watch");
      reader_.Feed(std::string_view(chunk, static_cast<std::size_t>(got)));
      while (std::optional<watch::DoorMessage> message = reader_.Next()) Take(*message);
      if (reader_.Failed()) Die("the door's watch frames do not read: " + reader_.Error());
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

  void Take(const watch::DoorMessage& message) {
    const auto now = Clock::now();
    if (const auto* full = std::get_if<watch::FullPage>(&message)) {
      watch::Apply(*full, page_);
    } else if (const auto* changes = std::get_if<watch::Changes>(&message)) {
      watch::Apply(*changes, page_);
    } else if (const auto* status = std::get_if<watch::Status>(&message)) {
      counted_.emplace(status->secondsLeft, now);
    }
    // The time left stands at column 74 of the status bar as minutes:seconds.
    std::string shown;
    for (int column = 74; column <= 79; ++column) {
      shown += static_cast<char>(page_.cells[24][column - 1].character);
    }
    int minutes = 0, seconds = 0;
    if (std::sscanf(shown.c_str(), "%d:%d", &minutes, &seconds) == 2) {
      shown_.emplace(minutes * 60 + seconds, now);
    }
  }

  int descriptor_ = -1;
  watch::DoorReader reader_;
  watch::FullPage page_{};
  std::map<std::int32_t, Clock::time_point> counted_;
  std::map<std::int32_t, Clock::time_point> shown_;
};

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
    Reader reader(door);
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
    Reader reader(door);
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

}  // namespace bench
