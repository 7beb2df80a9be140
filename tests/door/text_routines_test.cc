#include <gtest/gtest.h>

#include <string>

#include "door/door.h"

namespace {

TEST(TextRoutines, BuildTheirTexts) {
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(59), "59");
  EXPECT_EQ(TwoDigits(123), "123");
  EXPECT_EQ(TwoDigits(-5), "-5");
  EXPECT_EQ(PadRight("0:00", 6), "0:00  ");
  EXPECT_EQ(PadRight("toolong", 3), "toolong");
  EXPECT_EQ(Replicate(80, " "), std::string(80, ' '));
  EXPECT_EQ(Replicate(0, "ab"), "");
  EXPECT_EQ(Replicate(-2, "ab"), "");
  EXPECT_EQ(Replicate(200, "ab").size(), 255u);
  EXPECT_EQ(UpperCase("abz\x82{"), "ABZ\x82{");
  EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
}

// The drop path's switch and the statistics' counts are made with these.
TEST(TextRoutines, NumbersAndCapitalsAreAsPlainAsTheyLook) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(2147483647), "2147483647");
  EXPECT_EQ(UpperCase("/d:e\x81z"), "/D:E\x81Z");
}

}  // namespace
