#include "door/seconds_left.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();

}  // namespace

std::int32_t HeldSeconds(std::int64_t seconds) {
  return static_cast<std::int32_t>(std::clamp(seconds, kLeast, kMost));
}

std::int32_t SecondsFromMinutes(std::int64_t minutes) {
  constexpr std::int64_t kMostMinutes = kMost / 60;
  return static_cast<std::int32_t>(std::clamp(minutes, -kMostMinutes, kMostMinutes) * 60);
}
