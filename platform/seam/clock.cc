#include "platform/seam/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <vector>

#include "platform/files/shared_files.h"
#include "platform/seam/signals.h"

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

std::int64_t MonotonicClock::Milliseconds() {
  timespec now = Now();
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void MonotonicClock::Delay(int milliseconds) {
  if (milliseconds <= 0) return;
  auto ms = [](const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  const long long end = ms(Now()) + milliseconds;
  // Watches the signal pipe so that a signal ends the wait instead of the
  // door sitting out the rest of it.
  pollfd signal{SignalDescriptor(), POLLIN, 0};
  for (long long left = milliseconds; left > 0; left = end - ms(Now())) {
    // The kernel lets a poll sleep a thousandth of its timeout too long (a
    // whole millisecond on a second), so a long wait stops short and the rest
    // is slept in a short one.
    long long step = left > 10 ? left - left / 1000 - 1 : left;
    // A resize is no reason to stop waiting: its action is taken, and the
    // wait goes on.
    if (poll(&signal, 1, static_cast<int>(step)) > 0 && ActOnSignals()) return;
  }
}

void MonotonicClock::WaitForInput(std::span<WaitDescriptor> descriptors, int seconds,
                                  std::int64_t untilMs) {
  polled_.clear();
  for (WaitDescriptor& d : descriptors) {
    d.ready = false;
    if (d.descriptor >= 0) polled_.push_back(pollfd{d.descriptor, POLLIN, 0});
  }
  // Wake just after a whole second so the status bar's figures tick with it.
  timespec now = Now();
  long long timeout = (1000000000LL - now.tv_nsec) / 1000000LL + 1;
  if (seconds > 1) timeout += static_cast<long long>(seconds - 1) * 1000;
  if (untilMs >= 0) {
    std::int64_t left = untilMs - (std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000);
    if (left < timeout) timeout = left > 0 ? left : 0;
  }
  if (poll(polled_.data(), polled_.size(), static_cast<int>(timeout)) <= 0) return;
  std::size_t next = 0;
  for (WaitDescriptor& d : descriptors) {
    if (d.descriptor < 0) continue;
    d.ready = polled_[next++].revents != 0;
  }
}

Result<bool> Clock::WaitForFileLock(int descriptor, int milliseconds) {
  constexpr int kFirstRetryMs = 1;
  constexpr int kLongestRetryMs = 16;
  const std::int64_t end = Milliseconds() + (milliseconds > 0 ? milliseconds : 0);
  for (int retry = kFirstRetryMs;;
       retry = retry * 2 < kLongestRetryMs ? retry * 2 : kLongestRetryMs) {
    auto taken = TryLockFile(descriptor);
    if (!taken || *taken) return taken;
    const std::int64_t left = end - Milliseconds();
    if (left <= 0) return false;
    Delay(static_cast<int>(left < retry ? left : retry));
  }
}

Result<bool> MonotonicClock::WaitForFileLock(int descriptor, int milliseconds) {
  return LockFileWithin(descriptor, milliseconds);
}

}  // namespace platform

namespace platform {

std::int64_t UnixSeconds() {
  return static_cast<std::int64_t>(::time(nullptr));
}

std::string LocalTimeText() {
  const time_t now = ::time(nullptr);
  tm local{};
  if (::localtime_r(&now, &local) == nullptr) return {};
  char text[40];
  const std::size_t length = ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string stamp(text, length);
  // strftime gives +0200; the form with a colon is the one every reader takes.
  if (stamp.size() >= 5) stamp.insert(stamp.size() - 2, ":");
  return stamp;
}

}  // namespace platform
