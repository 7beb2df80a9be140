#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds from an arbitrary origin; only differences are meaningful.
  virtual std::int32_t Seconds() = 0;
  // The same clock in milliseconds, for waits shorter than a second.
  virtual std::int64_t Milliseconds() { return std::int64_t{Seconds()} * 1000; }
  virtual void Delay(int milliseconds) = 0;
  // Blocks until one of the descriptors is readable (or hung up), or at most
  // until the next whole second of this clock. Negative descriptors are skipped.
  virtual void WaitForInput(const std::vector<int>& descriptors) = 0;
  // The same, but wakes by the time Milliseconds() reads `untilMs` at the
  // latest, when that comes before the next whole second.
  virtual void WaitForInputUntil(const std::vector<int>& descriptors, std::int64_t untilMs) {
    (void)untilMs;
    WaitForInput(descriptors);
  }
};

// CLOCK_MONOTONIC: setting the system time or a change of daylight saving
// neither charges nor credits a caller.
class MonotonicClock final : public Clock {
 public:
  std::int32_t Seconds() override;
  std::int64_t Milliseconds() override;
  void Delay(int milliseconds) override;
  void WaitForInput(const std::vector<int>& descriptors) override;
  void WaitForInputUntil(const std::vector<int>& descriptors, std::int64_t untilMs) override;
};

}  // namespace platform
