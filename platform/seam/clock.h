#pragma once

#include <poll.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/result.h"

namespace platform {

// One descriptor a wait watches; the wait says whether it woke for it.
struct WaitDescriptor {
  int descriptor = -1;  // negative: skipped
  bool ready = false;   // readable or hung up when the wait returned
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds from an arbitrary origin; only differences are meaningful.
  virtual std::int32_t Seconds() = 0;
  // The same clock in milliseconds, for waits shorter than a second.
  virtual std::int64_t Milliseconds() { return std::int64_t{Seconds()} * 1000; }
  virtual void Delay(int milliseconds) = 0;
  // Blocks until one of the descriptors is readable (or hung up), or at most
  // until the start of the whole second `seconds` seconds on (1: the next
  // one), or by the time Milliseconds() reads `untilMs` when that is sooner
  // (negative: no such limit), and marks the ones that are ready.
  virtual void WaitForInput(std::span<WaitDescriptor> descriptors, int seconds,
                            std::int64_t untilMs) = 0;
  // Waits at most `milliseconds` for the lock on an open lock file
  // (files/shared_files.h) and takes it: true taken, false the time ran out,
  // or why it cannot be had. This one tries again after Delays that grow
  // from 1 ms to 16 ms, so a clock whose time moves only when asked keeps
  // its own time.
  virtual Result<bool> WaitForFileLock(int descriptor, int milliseconds);
};

// CLOCK_MONOTONIC: setting the system time or a change of daylight saving
// neither charges nor credits a caller.
class MonotonicClock final : public Clock {
 public:
  std::int32_t Seconds() override;
  std::int64_t Milliseconds() override;
  void Delay(int milliseconds) override;
  void WaitForInput(std::span<WaitDescriptor> descriptors, int seconds,
                    std::int64_t untilMs) override;
  // Blocked in the kernel, so the lock comes the moment it is let go.
  Result<bool> WaitForFileLock(int descriptor, int milliseconds) override;

 private:
  // Kept from wait to wait, so a wait costs no allocation.
  std::vector<pollfd> polled_;
};

// The wall clock now, in local time with its offset from UTC, as ISO 8601
// writes it: 2024-05-01T21:07:33+02:00.
std::string LocalTimeText();

// The wall clock now, in seconds since 1970 in UTC.
std::int64_t UnixSeconds();

}  // namespace platform
