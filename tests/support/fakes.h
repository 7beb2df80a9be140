#pragma once

#include <poll.h>

// Fakes behind the platform seam, and a fixture that puts them in place with
// a fresh session record for every test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "platform/seam/seam.h"

// Escape sequences as the caller's terminal receives them.
inline constexpr char kEsc = '\x1B';
inline const std::string kCsi = "\x1B[";
// A clear in ANSI mode, with the home that follows it on every terminal.
inline const std::string kAnsiClear = "\x1B[2J\x1B[H";

// The caller's line, in memory. Records every byte transmitted, in order.
class FakeLine final : public platform::Line {
 public:
  bool present = true;  // false: no driver answers Initialise
  bool carrier = true;
  bool ticks = false;  // a modem line that must be looked at each second
  std::string sent;    // every byte transmitted
  std::deque<std::uint8_t> incoming;
  std::vector<std::string> calls;      // driver calls other than transmit, in order
  int receivesWhenEmpty = 0;           // a receive that would have waited for ever
  std::function<void()> onInitialise;  // lets a test look at the screen then

  void Queue(std::string_view bytes) {
    for (char c : bytes) incoming.push_back(static_cast<std::uint8_t>(c));
  }

  bool Initialise(int port) override {
    calls.push_back("init " + std::to_string(port));
    if (onInitialise) onInitialise();
    return present;
  }
  std::string DriverInfo(int port) override {
    calls.push_back("info " + std::to_string(port));
    return "Fake line driver";
  }
  void Transmit(int port, std::uint8_t byte) override {
    last_port = port;
    sent.push_back(static_cast<char>(byte));
  }
  std::uint8_t Receive(int port) override {
    calls.push_back("receive " + std::to_string(port));
    if (incoming.empty()) {
      ++receivesWhenEmpty;
      return 0;
    }
    std::uint8_t byte = incoming.front();
    incoming.pop_front();
    return byte;
  }
  platform::PortStatus Status(int) override { return {!incoming.empty(), carrier}; }
  void FlushOutput(int port) override { calls.push_back("flush " + std::to_string(port)); }
  void Deinitialise(int port) override { calls.push_back("deinit " + std::to_string(port)); }
  void Drain() override {
    if (dropOnDrain) carrier = false;
  }
  bool CarrierLost() const override { return !carrier; }
  bool NeedsTicks() const override { return ticks; }
  platform::ScreenSize CallerScreenSize() const override { return screen; }

  platform::ScreenSize screen;  // what the caller's terminal has reported
  bool dropOnDrain = false;     // the caller vanishes while output goes out
  int last_port = -1;
};

// The sysop's keyboard, in memory. An extended key is queued as 0, scan code.
class FakeKeyboard final : public platform::Keyboard {
 public:
  std::deque<std::uint8_t> keys;
  bool attached = true;
  int linesRead = 0;

  bool Attached() const override { return attached; }
  bool KeyPressed() override { return !keys.empty(); }
  std::uint8_t ReadKey() override {
    if (keys.empty()) return 0;
    std::uint8_t key = keys.front();
    keys.pop_front();
    return key;
  }
  void ReadLine() override { ++linesRead; }
};

// Time that moves only when asked. Delays and idle waits advance it instead
// of sleeping, and a test may hook each idle wait to make things arrive.
class FakeClock final : public platform::Clock {
 public:
  std::int64_t milliseconds = 1'000'000;  // an arbitrary origin
  int idleWaits = 0;
  std::vector<int> delays;
  // How many whole seconds each idle wait was allowed to last.
  std::vector<int> waitSeconds;
  // Called at every idle wait, after time has moved on.
  std::function<void()> onIdleWait;
  std::function<void(int)> onDelay;  // called before a delay moves time on

  std::int32_t Seconds() override { return static_cast<std::int32_t>(milliseconds / 1000); }
  std::int64_t Milliseconds() override { return milliseconds; }
  void Delay(int ms) override {
    delays.push_back(ms);
    if (onDelay) onDelay(ms);
    milliseconds += ms;
  }
  // A hook stands for the world outside, which may wake any wait, so with
  // one each wait ends at the next second; without one nothing wakes a wait
  // before the end of its allowance, or the limit when that comes first.
  // Real descriptors (a socket in a test) are asked whether they are ready
  // once time has moved on.
  void WaitForInput(std::span<platform::WaitDescriptor> descriptors, int seconds,
                    std::int64_t untilMs) override {
    ++idleWaits;
    waitSeconds.push_back(seconds);
    std::int64_t end = (milliseconds / 1000 + (onIdleWait ? 1 : seconds)) * 1000;
    std::int64_t until = untilMs >= 0 && untilMs < end ? std::max(untilMs, milliseconds) : end;
    // Something the world does while the door sleeps ends the wait then.
    std::function<void()> happening;
    if (!events.empty() && events.front().atMs <= until) {
      until = std::max(events.front().atMs, milliseconds);
      happening = std::move(events.front().happen);
      events.erase(events.begin());
    }
    milliseconds = until;
    if (happening) happening();
    if (onIdleWait) onIdleWait();
    for (platform::WaitDescriptor& d : descriptors) {
      pollfd asked{d.descriptor, POLLIN, 0};
      d.ready = d.descriptor >= 0 && ::poll(&asked, 1, 0) == 1 && !(asked.revents & POLLNVAL);
    }
  }
  void AdvanceSeconds(int seconds) { milliseconds += std::int64_t{seconds} * 1000; }

  // What the world does at a moment, counted from now (a caller who hangs
  // up, a key pressed): the idle wait that spans the moment ends there and
  // it happens, as a real event wakes a wait however long it was to last.
  struct Event {
    std::int64_t atMs;
    std::function<void()> happen;
  };
  std::vector<Event> events;  // the soonest first
  void InSeconds(int seconds, std::function<void()> happen) {
    Event event{milliseconds + std::int64_t{seconds} * 1000, std::move(happen)};
    auto later = std::find_if(events.begin(), events.end(),
                              [&](const Event& e) { return e.atMs > event.atMs; });
    events.insert(later, std::move(event));
  }
};

// A program on the caller's line, in memory: it takes what the door hands
// it and gives its pieces one per read, each as one read gives it.
class FakeProgram final : public platform::LineChild {
 public:
  std::string received;            // every byte the door handed it
  std::deque<std::string> output;  // what it still has to write
  bool closed = false;             // its end closes once the output is read
  bool takes = true;               // false: its end has gone, writes fail
  std::optional<int> exitCode;     // set: it has ended with this code
  int reads = 0;
  // Called at each read before it answers: the program's (or the world's)
  // doing while the door relays.
  std::function<void(FakeProgram&)> onRead;
  struct EndCall {
    bool hungUp;
    int graceMs;
  };
  std::vector<EndCall> ends;  // each time the door ended it
  int codeWhenEnded = 128 + 15;

  int ProcessId() const override { return 4242; }
  int InputDescriptor() const override { return -1; }
  std::string Read(std::size_t limit, bool& ended) override {
    ++reads;
    if (onRead) onRead(*this);
    if (output.empty()) {
      ended = closed;
      return {};
    }
    std::string piece = output.front().substr(0, limit);
    output.front().erase(0, piece.size());
    if (output.front().empty()) output.pop_front();
    return piece;
  }
  bool Write(std::string_view bytes) override {
    if (!takes) return false;
    received.append(bytes);
    return true;
  }
  std::optional<int> Ended() override { return exitCode; }
  int End(bool hungUp, int graceMs) override {
    ends.push_back({hungUp, graceMs});
    exitCode = codeWhenEnded;
    return codeWhenEnded;
  }
  // Writes nothing more, closes its end and ends with the code.
  void Exit(int code) {
    closed = true;
    exitCode = code;
  }
};

// Starts the one fake program, which stays the test's to look at once the
// door has let go of it, and keeps what it was asked to run.
class FakePrograms final : public platform::ProgramStarter {
 public:
  FakeProgram program;
  int starts = 0;
  std::vector<std::string> asked;  // the program, its arguments and directory
  std::string refusal;             // not empty: it cannot be started, for this reason

  platform::Result<std::unique_ptr<platform::LineChild>> Start(
      const std::string& name, const std::vector<std::string>& arguments,
      const std::string& directory) override {
    asked = {name};
    asked.insert(asked.end(), arguments.begin(), arguments.end());
    asked.push_back(directory);
    if (!refusal.empty()) return platform::Failure{refusal};
    ++starts;
    return std::unique_ptr<platform::LineChild>(std::make_unique<Handle>(program));
  }

 private:
  // What the door holds: the test's program behind it.
  class Handle final : public platform::LineChild {
   public:
    explicit Handle(FakeProgram& program) : program_(program) {}
    int ProcessId() const override { return program_.ProcessId(); }
    int InputDescriptor() const override { return program_.InputDescriptor(); }
    std::string Read(std::size_t limit, bool& ended) override {
      return program_.Read(limit, ended);
    }
    bool Write(std::string_view bytes) override { return program_.Write(bytes); }
    std::optional<int> Ended() override { return program_.Ended(); }
    int End(bool hungUp, int graceMs) override { return program_.End(hungUp, graceMs); }

   private:
    FakeProgram& program_;
  };
};

// The world a session starts in, as a test has it: the fakes already stand
// behind the seam, no screen is shown and nothing is published unless the
// command line names a watch directory.
class FakeSystem final : public platform::System {
 public:
  int sessions = 0;                // sessions started
  std::vector<bool> screensAsked;  // remote or not, for each screen asked for
  bool screenAnswered = true;      // false: nobody could answer a local session
  // Called as each screen is asked for, to see how the start-up stands then.
  std::function<void()> onScreenAsked;

  void StartSession(const platform::SessionOptions&) override { ++sessions; }
  bool StartLocalScreen(bool remoteSession, const platform::ScreenOptions&) override {
    screensAsked.push_back(remoteSession);
    if (onScreenAsked) onScreenAsked();
    return screenAnswered;
  }
  std::string DefaultWatchDirectory() override { return {}; }
  // What the test says each descriptor is; any other is closed.
  std::map<int, platform::DescriptorKind> descriptors;
  platform::DescriptorKind KindOfDescriptor(int descriptor) override {
    auto kind = descriptors.find(descriptor);
    return kind == descriptors.end() ? platform::DescriptorKind::kClosed : kind->second;
  }
};

// Keeps what the door would have sent to the system log.
class FakeNoteLog final : public platform::NoteLog {
 public:
  std::vector<std::pair<platform::LogLevel, std::string>> lines;
  void Write(platform::LogLevel level, std::string_view line) override {
    lines.emplace_back(level, std::string(line));
  }
  std::string Texts() const {
    std::string all;
    for (const auto& entry : lines) all += entry.second + "\n";
    return all;
  }
};

// Thrown by the fake process end so a test can see the exit code.
struct ProcessEnded {
  int code;
};

// Every test starts from a fresh platform and a session record as the door
// layer's start-up leaves it.
class DoorTest : public ::testing::Test {
 protected:
  FakeLine line;
  FakeKeyboard keyboard;
  FakeClock clock;
  FakeSystem system;

  void SetUp() override {
    platform::UseSystem(&system);
    platform::UseLine(&line);
    platform::UseKeyboard(&keyboard);
    platform::UseClock(&clock);
    platform::ResetPage();
    platform::SetExitHandler([](int code) { throw ProcessEnded{code}; });
    DoorState = DoorRecord{};
    DoorDefaults();
  }

  void TearDown() override {
    platform::UseSystem(nullptr);
    platform::UseLine(nullptr);
    platform::UseKeyboard(nullptr);
    platform::UseClock(nullptr);
    platform::SetExitHandler(nullptr);
  }

  page::TextPage& page() { return platform::Page(); }

  // Opens a remote session at 2400 bit/s on the first port, ANSI, with the
  // driver's opening messages already out of the way.
  void OpenRemote(std::int32_t seconds = 3600, std::uint8_t graphics = kAnsi) {
    InitDoor(1, 2400, "John Doe", "John Doe", seconds, graphics, 25);
    line.sent.clear();
    line.calls.clear();
    clock.delays.clear();
  }

  void OpenLocal(std::int32_t seconds = 3600) {
    InitDoor(1, 0, "John Doe", "John Doe", seconds, kAnsi, 25);
  }

  // Runs a call that must end the process and returns its exit code.
  template <typename F>
  int ExitCodeOf(F&& call) {
    try {
      call();
    } catch (const ProcessEnded& ended) {
      return ended.code;
    }
    ADD_FAILURE() << "the process did not end";
    return -1;
  }
};
