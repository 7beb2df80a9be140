#include "kit/run_program.h"

#include <algorithm>
#include <optional>

#include "door/door.h"
#include "kit/shared_data.h"
#include "kit/sysop_notes.h"
#include "platform/process/line_program.h"
#include "platform/seam/seam.h"

namespace {

// How long each of SIGHUP and SIGTERM is given before the next, short enough
// that a hung-up caller's node is free again within a second.
constexpr int kGraceMs = 300;
// The most taken from the program in one pass, so the line is watched often.
constexpr std::size_t kChunk = 16 * 1024;

// Relays until the program ends or a guard is due; gives its exit code, or
// nothing when the door had to end it.
std::optional<int> Relay(const platform::LineProgram& child, bool& hungUp) {
  platform::Line& line = platform::TheLine();
  const int port = DoorState.ComPort - 1;
  bool programClosed = false;
  for (;;) {
    if (line.CarrierLost() || !line.Status(port).carrier) {
      hungUp = true;
      return std::nullopt;
    }
    if (SecondsLeftNow() <= 0) return std::nullopt;
    std::string fromCaller = line.TakeRawBytes(port);
    if (!fromCaller.empty() && !platform::WriteToProgram(child.descriptor, fromCaller)) {
      programClosed = true;
    }
    if (programClosed) {
      // The program has closed its line: it is ending, or has ended.
      line.Drain();
      for (int waited = 0; waited < 2000; waited += 100) {
        if (std::optional<int> code = platform::ProgramEnded(child.pid)) return code;
        (void)platform::WaitForLineOrProgram(-1, -1, 100);
      }
      return std::nullopt;
    }
    line.Drain();
    const int waitMs = std::clamp(SecondsLeftNow() * 1000, 0, 1000);
    const platform::Readiness ready =
        platform::WaitForLineOrProgram(line.InputDescriptor(), child.descriptor, waitMs);
    line.AfterWait(ready.line);
    if (ready.program || ready.programGone) {
      bool ended = false;
      const std::string fromProgram = platform::ReadFromProgram(child.descriptor, kChunk, ended);
      if (!fromProgram.empty()) line.TransmitBytes(port, fromProgram);
      if (ended) programClosed = true;
    }
    if (programClosed) continue;
    if (std::optional<int> code = platform::ProgramEnded(child.pid)) {
      // Ended while something it started holds its line open.
      line.Drain();
      return code;
    }
  }
}

}  // namespace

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
  platform::Result<platform::LineProgram> started =
      platform::StartLineProgram(program, arguments, directory);
  if (!started) {
    run.why = started.Why();
    DoorLog("could not run " + program + ": " + run.why);
    return run;
  }
  const platform::LineProgram child = *started;
  run.started = true;
  std::string shown = "running " + program;
  NameShownScreen(shown.substr(0, 24));
  platform::NoteForSysop("Running " + program + " on the caller's line (process " +
                         std::to_string(child.pid) + ")");
  platform::RefreshViews();
  line.SetRawBytes(true);
  bool hungUp = false;
  std::optional<int> code = Relay(child, hungUp);
  line.SetRawBytes(false);
  if (!code) {
    run.endedByDoor = true;
    code = platform::EndProgram(child.pid, kGraceMs);
  }
  platform::CloseProgramLine(child.descriptor);
  run.exitCode = *code;
  DoorLog(program + (run.endedByDoor ? " was ended by the door" : " ended") + " with code " +
          std::to_string(run.exitCode));
  if (hungUp) DoorState.OnCarrierLost();
  if (run.endedByDoor && !hungUp && SecondsLeftNow() <= 0) {
    DoorState.OnTimeUp();
    if (SecondsLeftNow() <= 0) TimeLimitExceeded();
  }
  return run;
}
