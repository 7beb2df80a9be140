#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "program/entry.h"
#include "reports/screens.h"
#include "settings/config.h"
#include "tests/support/bbs_node.h"
#include "tests/support/fakes.h"

namespace {

// Every control byte and DEL reads as '?', wherever it stands among eight
// bytes taken at once; the bytes beside them, high ones included, stay.
TEST(ShownBytes, ReadsEachControlAndDeleteAsAQuestionMarkWhereverItStands) {
  for (char odd : {'\x00', '\x01', '\x1F', '\x7F'}) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text = "Jo \x80\xFF ~ Newcomer of the Moor";
      text[at] = odd;
      std::string shown = text;
      shown[at] = '?';
      EXPECT_EQ(ShownBytes(text).View(), shown) << "byte " << int(odd) << " at " << at;
    }
  }
  const std::string plain = " !~\x80\xFF\x20\x7E\xC4 and more than eight";
  EXPECT_EQ(ShownBytes(plain).View(), plain);
  EXPECT_EQ(ShownBytes(std::string(300, 'x')).View(), std::string(ShownBytes::kRoom, 'x'));
}

TEST(CallLength, CountsMinutesAndRunsPastMidnight) {
  struct Case {
    const char* logOn;
    const char* logOff;
    std::int32_t minutes;
  };
  const std::vector<Case> cases = {
      {"10:05", "10:50", 45}, {"23:50", "00:10", 20},   {"09:00", "11:30", 150},
      {"12:34", "12:34", 0},  {"00:00", "23:59", 1439}, {"ab:cd", "00:30", 30},
      {"", "01:00", 60},      {" 9:00", "10:00", 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallLength(c.logOn, c.logOff), c.minutes) << c.logOn << " to " << c.logOff;
  }
}

TEST(CountText, PutsZerosInFront) {
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {0, "000"}, {7, "007"}, {12, "012"}, {123, "0123"}, {40000, "040000"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(CountText(count), text) << count;
}

// The statistics screen in this process, after the callers screen. The test
// may change the BBS's files while the callers screen waits for its key.
class Statistics : public DoorTest {
 protected:
  Node node;
  std::vector<std::string> pages;  // the local page at each prompt

  void Run(std::function<void()> whileCallersScreenWaits = nullptr) {
    node.Write();
    CurrentDirectory inNode(node.dir.path());
    clock.onIdleWait = [&] {
      if (!line.incoming.empty()) return;
      if (pages.empty() && whileCallersScreenWaits) whileCallersScreenWaits();
      pages.push_back(page().Dump());
      line.Queue("\r");
    };
    EXPECT_EQ(ExitCodeOf([&] { RunCommandLine({"node1"}); }), 0);
  }
};

TEST_F(Statistics, TotalsAreNotLimitedToSixteenBits) {
  node.calls = NumberedCalls(28);
  for (auto& call : node.calls) {
    call.logOn = "00:00";
    call.logOff = "23:59";
  }
  Run();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(pages[2].find("Total Time Used: 40292 minutes"), std::string::npos) << pages[2];
  EXPECT_NE(pages[2].find("Avg time per user: 1439 minutes"), std::string::npos);
}

TEST_F(Statistics, ConfigurationThatCannotBeReadAgainKeepsTheValuesFromStartUp) {
  node.config.lowest = 1200;
  node.config.highest = 1200;
  Run([&] { node.dir.Write("BRINVALE.CFG", "short"); });
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[1].find("1200: ["), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find("LOCAL: ["), std::string::npos);
  EXPECT_EQ(pages[1].find("2400: ["), std::string::npos);
}

TEST_F(Statistics, ConfigurationChangedSinceStartUpIsUsedForTheStatistics) {
  node.config.lowest = 1200;
  node.config.highest = 1200;
  Run([&] {
    fixture::Config changed = node.config;
    changed.lowest = 57600;
    changed.highest = 64000;
    node.dir.Write("BRINVALE.CFG", fixture::ConfigBytes(changed));
  });
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].find("1200: ["), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find("57600: ["), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find("64000: ["), std::string::npos) << pages[1];
}

// Times as damaged logs hold them: the third character goes, the rest is read
// as a whole number or counts as 0.
TEST(MinutesOfDay, ReadsOddTimesAsTheGeneralNumberRuleSays) {
  struct Case {
    std::string time;
    std::int32_t minutes;
  };
  const std::vector<Case> cases = {
      {"09:30", 570},
      {"23:59", 1439},
      {"99:99", 99 * 60 + 99},
      {"12345", 765},  // the third character goes whatever it is
      {"12:3", 83},
      {"1:2", 0},
      {"12:", 12},  // "12" is 0 hours and 12 minutes
      {"12", 12},
      {"", 0},
      {" 9:30", 570},
      {"+1:30", 90},
      {"-1:30", -90},
      {"$1:A0", 4 * 60 + 16},  // hexadecimal 1A0 is 416
      {"10:3x", 0},
      {"123:45", 0},
      {"12:3456789", 1234567 * 60 + 89},
      {"12:345678901", 0},  // out of the 32-bit range
      {std::string(40, ' ') + "5", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinutesOfDay(c.time), c.minutes) << '"' << c.time << '"';
  }
}

TEST(CallLength, WrapsTimesTooFarApartForThirtyTwoBits) {
  // -$7FFFFFFF and $7FFFFFFF minutes of day: 1288490207 either side of 0.
  EXPECT_EQ(CallLength("-$:7FFFFFFF", "$7:FFFFFFF"),
            static_cast<std::int32_t>(2576980414LL - 4294967296LL + 24 * 60));
  EXPECT_EQ(CallLength("$7:FFFFFFF", "-$:7FFFFFFF"),
            static_cast<std::int32_t>(4294967296LL - 2576980414LL));
}

}  // namespace
