#include "door/seconds_left.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();

TEST(SecondsLeft, SecondsPastTheRangeAreHeldAtItsEndNeverWrapped) {
  struct Case {
    std::int64_t seconds;
    std::int32_t held;
  };
  const std::vector<Case> cases = {
      {0, 0},
      {-30, -30},
      {kMost, kMost},
      {std::int64_t{kMost} + 1, kMost},
      {kLeast, kLeast},
      {std::int64_t{kLeast} - 1, kLeast},
      {std::int64_t{kLeast} - 100, kLeast},
      {std::numeric_limits<std::int64_t>::min(), kLeast},
      {std::numeric_limits<std::int64_t>::max(), kMost},
  };
  for (const Case& c : cases) EXPECT_EQ(HeldSeconds(c.seconds), c.held) << c.seconds;
}

TEST(SecondsLeft, MinutesAreHeldInWholeMinutes) {
  struct Case {
    std::int64_t minutes;
    std::int32_t seconds;
  };
  const std::vector<Case> cases = {
      {45, 2700},
      {-1, -60},
      {0, 0},
      {35791394, 2147483640},
      {35791395, 2147483640},
      {-35791394, -2147483640},
      {-35791395, -2147483640},
      {kLeast, -2147483640},
      {-99999999999, -2147483640},
      {std::numeric_limits<std::int64_t>::max(), 2147483640},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsFromMinutes(c.minutes), c.seconds) << c.minutes;
}

}  // namespace
