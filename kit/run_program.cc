#include "kit/run_program.h"

#include <memory>
#include <optional>

#include "door/door.h"
#include "door/seconds_left.h"
#include "door/status_bar.h"
#include "kit/run_program.h"
#include "kit/shared_data.h"
#include "kit/sysop_notes.h"
#include "platform/seam/seam.h"

namespace {

// How long each signal is given before the next, short enough that a
// hung-up caller's node is free again within a second.
constexpr int kGraceMs = 300;
// How long a program that closed its line is given to end by itself.
constexpr int kClosingMs = 2000;
constexpr int kClosingStepMs = 100;
// The most taken from the program in one pass, so the line is watched often.
constexpr std::size_t kChunk = 16 * 1024;
constexpr std::uint8_t kEscape = 27;

// The program on the line now, so that a close of the door from anywhere
// (the sysop's hang-up key) ends it first, and the chat key leaves it alone.
platform::LineChild* running = nullptr;
EventHook closeBefore = &DoNothing;

void EndRunningThenClose() {
  if (running != nullptr) {
    platform::LineChild* child = running;
    running = nullptr;
    (void)child->End(false, kGraceMs);
  }
  closeBefore();
}

// Puts the line and the door's close back however the run ends: a test's
// process end unwinds through it.
class HandOver {
 public:
  explicit HandOver(platform::LineChild& child) {
    running = &child;
    closeBefore = DoorState.OnDoorClose;
    DoorState.OnDoorClose = &EndRunningThenClose;
    platform::TheLine().SetRawBytes(true);
  }
  ~HandOver() {
    platform::TheLine().SetRawBytes(false);
    DoorState.OnDoorClose = closeBefore;
    running = nullptr;
  }
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;
};

enum class Stop { kNone, kHungUp, kTimeUp, kSysop };

// The time the program ran is the caller's, but no idle time: a transfer
// is the caller at work. The status bar's figures go on ticking.
void Charge() {
  DoorRecord& s = DoorState;
  const std::int32_t now = ClockSeconds();
  const auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                                 static_cast<std::uint32_t>(s.LastClock));
  s.LastClock = now;
  if (!s.CountTime) return;
  s.SecondsLeft = HeldSeconds(std::int64_t{s.SecondsLeft} - elapsed);
  s.IdleSeconds = 0;
  DrawIdleFigure(0, false);
  DrawTimeLeftFigure(s.SecondsLeft);
}

// The sysop's (and key-holding watchers') keys go through the door's local
// filter, so the kit's sysop keys still work; the rest never reach the
// program. Escape ends the program.
bool SysopEndsProgram() {
  platform::Keyboard& keyboard = platform::TheKeyboard();
  while (keyboard.KeyPressed()) {
    const codec::KeyPress key = keyboard.ReadKeyPress();
    if (key.code == 0) break;
    if (key.extended) (void)DoorState.LocalKeyFilter(0);
    const std::uint8_t code = DoorState.LocalKeyFilter(key.code);
    if (!key.extended && code == kEscape) return true;
  }
  return false;
}

// Relays until the program ends or something ends it; gives its exit code,
// or nothing with what must end it.
std::optional<int> Relay(platform::LineChild& child, Stop& stop) {
  platform::Line& line = platform::TheLine();
  const int port = DoorState.ComPort - 1;
  for (;;) {
    Charge();
    if (line.CarrierLost() || !line.Status(port).carrier) {
      stop = Stop::kHungUp;
      return std::nullopt;
    }
    if (DoorState.CountTime && DoorState.SecondsLeft <= 0) {
      stop = Stop::kTimeUp;
      return std::nullopt;
    }
    if (SysopEndsProgram()) {
      stop = Stop::kSysop;
      return std::nullopt;
    }
    bool closed = false;
    const std::string fromCaller = line.TakeRawBytes(port);
    if (!fromCaller.empty() && !child.Write(fromCaller)) closed = true;
    if (!closed) {
      const bool ready = platform::IdleWaitAlso(child.InputDescriptor());
      if (ready || child.InputDescriptor() < 0) {
        const std::string fromProgram = child.Read(kChunk, closed);
        if (!fromProgram.empty()) line.TransmitBytes(port, fromProgram);
      }
    }
    if (closed) {
      // The program has closed its line: it is ending, or has ended.
      line.Drain();
      for (int waited = 0; waited < kClosingMs; waited += kClosingStepMs) {
        if (std::optional<int> code = child.Ended()) return code;
        platform::Delay(kClosingStepMs);
      }
      return std::nullopt;
    }
    if (std::optional<int> code = child.Ended()) {
      // Ended while something it started holds its line open.
      line.Drain();
      return code;
    }
  }
}

}  // namespace

bool DoorProgramRunning() {
  return running != nullptr;
}

DoorProgramRun DoorRunProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& directory) {
  DoorProgramRun run;
  if (DoorState.BaudRate == 0) {
    run.why = "a local session has no caller's line to hand over";
    return run;
  }
  DoorLock::ReleaseAll("a program runs on the caller's line");
  platform::Line& line = platform::TheLine();
  line.Drain();
  platform::Result<std::unique_ptr<platform::LineChild>> started =
      platform::ThePrograms().Start(program, arguments, directory);
  if (!started) {
    run.why = started.Why();
    DoorLog("could not run " + program + ": " + run.why);
    return run;
  }
  platform::LineChild& child = **started;
  run.started = true;
  std::string shown = "running " + program;
  NameShownScreen(shown.substr(0, 24));
  platform::NoteForSysop("Running " + program + " on the caller's line (process " +
                         std::to_string(child.ProcessId()) + "); Esc ends it");
  platform::RefreshViews();
  Stop stop = Stop::kNone;
  std::optional<int> code;
  {
    HandOver handOver(child);
    code = Relay(child, stop);
    if (!code) code = child.End(stop == Stop::kHungUp, kGraceMs);
  }
  run.exitCode = *code;
  run.endedByDoor = stop != Stop::kNone;
  run.endedBySysop = stop == Stop::kSysop;
  static constexpr const char* kWhy[] = {" ended", " was ended by the door as the caller hung up",
                                         " was ended by the door as the time ran out",
                                         " was ended by the sysop"};
  DoorLog(program + kWhy[static_cast<int>(stop)] + " with code " + std::to_string(run.exitCode));
  if (stop == Stop::kHungUp) DoorState.OnCarrierLost();
  if (stop == Stop::kTimeUp) {
    DoorState.OnTimeUp();
    if (DoorState.SecondsLeft <= 0) TimeLimitExceeded();
  }
  return run;
}
