#include "fuzz/first_wait.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "door/door.h"
#include "fuzz/fuzz_support.h"
#include "platform/seam/seam.h"

namespace fuzz {
namespace {

// A caller who types one key once the door has gone to wait, and stays.
class KeyAfterWaiting final : public platform::Line {
 public:
  bool Initialise(int) override { return true; }
  std::string DriverInfo(int) override { return "fuzz line"; }
  void Transmit(int, std::uint8_t byte) override { sent.push_back(static_cast<char>(byte)); }
  std::uint8_t Receive(int) override {
    const bool had = typed;
    typed = false;
    return had ? 'k' : 0;
  }
  platform::PortStatus Status(int) override { return {typed, true}; }
  void FlushOutput(int) override {}
  void Deinitialise(int) override {}
  void Drain() override {}
  bool typed = false;
  std::string sent;
};

// Each wait ends a second on, when the key comes; it keeps what it allowed.
class SecondAtATime final : public platform::Clock {
 public:
  explicit SecondAtATime(KeyAfterWaiting& line) : line_(line) {}
  std::int32_t Seconds() override { return static_cast<std::int32_t>(milliseconds / 1000); }
  std::int64_t Milliseconds() override { return milliseconds; }
  void Delay(int ms) override { milliseconds += ms; }
  void WaitForInput(std::span<platform::WaitDescriptor>, int seconds, std::int64_t) override {
    allowed.push_back(seconds);
    milliseconds = (milliseconds / 1000 + 1) * 1000;
    line_.typed = true;
  }
  std::int64_t milliseconds = 5'000'000;
  std::vector<int> allowed;

 private:
  KeyAfterWaiting& line_;
};

class FuzzSystem final : public platform::System {
 public:
  void StartSession(const platform::SessionOptions&) override {}
  bool StartLocalScreen(bool, const platform::ScreenOptions&) override { return true; }
  std::string DefaultWatchDirectory() override { return {}; }
};

struct Ended {
  int code;
};

[[noreturn]] void Finding(const char* what, std::int32_t left, const std::string& sent) {
  std::fprintf(stderr, "first wait with %d s left: %s; the caller got:\n%s\n",
               static_cast<int>(left), what, sent.c_str());
  __builtin_trap();
}

}  // namespace

void RunFirstWait() {
  KeyAfterWaiting line;
  SecondAtATime clock(line);
  FuzzSystem system;
  platform::UseSystem(&system);
  platform::UseLine(&line);
  platform::UseClock(&clock);
  platform::ResetPage();
  platform::SetExitHandler([](int code) { throw Ended{code}; });

  // A remote session, so that the caller's key is read from the line.
  if (DoorState.BaudRate == 0) DoorState.BaudRate = 38400;
  DoorState.WaitForKey = true;
  DoorState.YieldWhenIdle = true;
  int code = -1;
  std::uint8_t key = 0;
  std::int32_t left = 0;
  try {
    OpenDoor(25);
    left = DoorState.SecondsLeft;
    line.sent.clear();
    key = DoorGetKey();
  } catch (const Ended& ended) {
    code = ended.code;
  }
  platform::UseLine(nullptr);
  platform::UseClock(nullptr);
  platform::UseSystem(nullptr);
  TrapProcessEnd();

  const bool timeUp = line.sent.find("* Daily time limit has been exceeded!") != std::string::npos;
  if (left <= 1) {
    if (code != 0 || !timeUp) Finding("the call did not end on the time limit", left, line.sent);
    return;
  }
  if (code != -1 || key != 'k') Finding("the key did not come back", left, line.sent);
  if (DoorState.SecondsLeft != left - 1) Finding("the second was not charged", left, line.sent);
  // The loop must wake by the minute's warning and by the end.
  for (int seconds : clock.allowed) {
    const std::int32_t due = left > 60 ? left - 60 : left;
    if (seconds < 1 || seconds > due) Finding("a wait outlasted a guard", left, line.sent);
  }
  if (clock.allowed.empty()) Finding("the loop never waited", left, line.sent);
}

}  // namespace fuzz
