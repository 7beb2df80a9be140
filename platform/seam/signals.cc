#include "platform/seam/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/seam/seam.h"

namespace platform {
namespace {

constexpr std::array<int, 4> kCaught = {SIGTERM, SIGINT, SIGHUP, SIGWINCH};

int pipe_ends[2] = {-1, -1};
SignalActions actions;
std::array<struct sigaction, kCaught.size()> previous{};
volatile sig_atomic_t pending = 0;

extern "C" void NoteSignal(int signal) {
  int saved = errno;
  pending = 1;
  unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a wake-up; the signal is not lost with it.
  [[maybe_unused]] ssize_t written = ::write(pipe_ends[1], &number, 1);
  errno = saved;
}

void OnWake(void*) {
  ActOnSignals();
}

}  // namespace

void CatchSignals(const SignalActions& wanted) {
  actions = wanted;
  // Caught already: only the actions change, and the handlers saved from
  // before stay the ones to put back.
  if (pipe_ends[0] >= 0) return;
  if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = &NoteSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kCaught) sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < kCaught.size(); ++i) {
    action.sa_flags = kCaught[i] == SIGWINCH ? SA_RESTART : 0;
    ::sigaction(kCaught[i], &action, &previous[i]);
  }
  AddWakeSource(pipe_ends[0], &OnWake, nullptr);
}

void StopCatchingSignals() {
  if (pipe_ends[0] < 0) return;
  for (std::size_t i = 0; i < kCaught.size(); ++i) ::sigaction(kCaught[i], &previous[i], nullptr);
  RemoveWakeSource(pipe_ends[0]);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  pipe_ends[0] = pipe_ends[1] = -1;
  pending = 0;
  actions = {};
}

int SignalDescriptor() {
  return pipe_ends[0];
}

bool ActOnSignals() {
  if (!pending || pipe_ends[0] < 0) return false;
  pending = 0;
  bool hangUp = false;
  bool resized = false;
  int terminate = 0;
  unsigned char numbers[64];
  ssize_t got;
  while ((got = ::read(pipe_ends[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (numbers[i] == SIGHUP) {
        hangUp = true;
      } else if (numbers[i] == SIGWINCH) {
        resized = true;  // any number of resizes: the window is read once
      } else if (terminate == 0) {
        terminate = numbers[i];
      }
    }
  }
  // Ending wins over a hang-up that came with it: the sysop asked for it.
  if (terminate != 0 && actions.terminate) actions.terminate(terminate);
  if (resized && actions.resized) actions.resized();
  if (hangUp && actions.hangUp) actions.hangUp();
  return hangUp || terminate != 0;
}

}  // namespace platform
