#pragma once

namespace platform {

// SIGTERM, SIGINT, SIGHUP and SIGWINCH, turned into actions taken at a safe
// point: the handler only writes to a pipe that every wait watches, and the
// actions run when a wait wakes or a blocking call is interrupted.
struct SignalActions {
  void (*hangUp)() = nullptr;               // SIGHUP
  void (*terminate)(int signal) = nullptr;  // SIGTERM, SIGINT
  void (*resized)() = nullptr;              // SIGWINCH: the line's pty has a new window size
};

// Installs the handlers (without SA_RESTART for the three that end or hang
// up, so a blocking call returns; with it for SIGWINCH, which ends nothing and
// may come at any time) and registers the pipe as a wake source.
void CatchSignals(const SignalActions& actions);
// Puts back the handlers that were there before; for tests.
void StopCatchingSignals();
// The pipe's reading end, or -1 when signals are not caught.
int SignalDescriptor();
// Runs the actions of the signals that have arrived; cheap when none has.
// True when one of them should end a wait (a hang-up; the ending ones do not
// return), false when there was none or only a resize.
bool ActOnSignals();

}  // namespace platform
