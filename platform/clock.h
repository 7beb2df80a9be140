#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds from an arbitrary origin; only differences are meaningful.
  virtual std::int32_t Seconds() = 0;
  virtual void Delay(int milliseconds) = 0;
  // Blocks until one of the descriptors is readable (or hung up), or at most
  // until the next whole second of this clock. Negative descriptors are skipped.
  virtual void WaitForInput(const std::vector<int>& descriptors) = 0;
};

// CLOCK_MONOTONIC: setting the system time or a change of daylight saving
// neither charges nor credits a caller.
class MonotonicClock final : public Clock {
 public:
  std::int32_t Seconds() override;
  void Delay(int milliseconds) override;
  void WaitForInput(const std::vector<int>& descriptors) override;
};

// The wall clock now, in local time with its offset from UTC, as ISO 8601
// writes it: 2024-05-01T21:07:33+02:00.
std::string LocalTimeText();

}  // namespace platform
