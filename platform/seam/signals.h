#pragma once

namespace platform {

// SIGTERM, SIGINT and SIGHUP, turned into actions taken at a safe point: the
// handler only writes to a pipe that every wait watches, and the actions run
// when a wait wakes or a blocking call is interrupted.
struct SignalActions {
  void (*hangUp)() = nullptr;               // SIGHUP
  void (*terminate)(int signal) = nullptr;  // SIGTERM, SIGINT
};

// Installs the handlers (without SA_RESTART, so a blocking call returns) and
// registers the pipe as a wake source.
void CatchSignals(const SignalActions& actions);
// Puts back the handlers that were there before; for tests.
void StopCatchingSignals();
// The pipe's reading end, or -1 when signals are not caught.
int SignalDescriptor();
// Runs the actions of the signals that have arrived; cheap when none has.
void ActOnSignals();

}  // namespace platform
