#include "platform/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <vector>

namespace platform {
namespace {

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

std::int32_t MonotonicClock::Seconds() {
  // Only differences are used, so wrapping at 2^31 s is harmless.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Now().tv_sec));
}

void MonotonicClock::Delay(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec request{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &request) == EINTR) {
  }
}

void MonotonicClock::WaitForInput(const std::vector<int>& descriptors) {
  std::vector<pollfd> fds;
  for (int d : descriptors) {
    if (d >= 0) fds.push_back(pollfd{d, POLLIN, 0});
  }
  // Wake just after the next whole second so the status bar's figures tick.
  timespec now = Now();
  int timeout = static_cast<int>((1000000000L - now.tv_nsec) / 1000000L) + 1;
  poll(fds.data(), fds.size(), timeout);
}

}  // namespace platform
