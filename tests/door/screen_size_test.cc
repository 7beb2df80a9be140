#include <gtest/gtest.h>

#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"

namespace {

class CallerScreenSize : public DoorTest {};

TEST_F(CallerScreenSize, TheTerminalsReportWinsOverTheDropFileAndTheDefaultFillsTheRest) {
  struct Case {
    const char* name;
    platform::ScreenSize dropFile;  // what a drop file's reader set, 0: nothing
    platform::ScreenSize line;      // what the caller's terminal reported
    DoorScreen expected;
  };
  const std::vector<Case> cases = {
      {"no source at all", {0, 0}, {0, 0}, {80, 24}},
      {"the drop file alone", {132, 50}, {0, 0}, {132, 50}},
      {"a drop file with the height only", {0, 40}, {0, 0}, {80, 40}},
      {"the terminal alone", {0, 0}, {100, 40}, {100, 40}},
      {"the terminal over the drop file", {132, 50}, {100, 40}, {100, 40}},
      {"a terminal that gives the width only keeps the file's height",
       {0, 30},
       {120, 0},
       {120, 30}},
      {"a terminal that gives the height only, nothing else given", {0, 0}, {0, 60}, {80, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorDefaults();
    OpenRemote();
    DoorState.ScreenWidth = c.dropFile.width;
    DoorState.ScreenHeight = c.dropFile.height;
    line.screen = c.line;
    const DoorScreen got = DoorScreenSize();
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
    // The record holds what the call gave, not only the sources.
    EXPECT_EQ(DoorState.ScreenWidth, c.dropFile.width > 0 || c.line.width > 0 ? got.width : 0);
    EXPECT_EQ(DoorState.ScreenHeight, c.dropFile.height > 0 || c.line.height > 0 ? got.height : 0);
  }
}

TEST_F(CallerScreenSize, FollowsEachResizeButKeepsASizeTheDoorSetUntilTheNext) {
  OpenRemote();
  line.screen = {100, 40};
  EXPECT_EQ(DoorScreenSize().width, 100);
  // The door asked its caller and knows better; the same report again is no
  // news and must not undo it.
  DoorState.ScreenWidth = 64;
  DoorState.ScreenHeight = 20;
  EXPECT_EQ(DoorScreenSize().width, 64);
  EXPECT_EQ(DoorScreenSize().height, 20);
  line.screen = {120, 40};  // the caller widened the window
  const DoorScreen resized = DoorScreenSize();
  EXPECT_EQ(resized.width, 120);
  EXPECT_EQ(resized.height, 20) << "the height was not reported again";
  line.screen = {90, 30};
  EXPECT_EQ(DoorScreenSize().width, 90);
  EXPECT_EQ(DoorScreenSize().height, 30);
}

TEST_F(CallerScreenSize, ALocalSessionTakesNoReportFromTheLine) {
  OpenLocal();
  line.screen = {100, 40};
  DoorState.ScreenHeight = 30;  // a drop file still counts
  EXPECT_EQ(DoorScreenSize().width, 80);
  EXPECT_EQ(DoorScreenSize().height, 30);
}

TEST_F(CallerScreenSize, ANewSessionForgetsTheLastOnesSize) {
  OpenRemote();
  line.screen = {100, 40};
  ASSERT_EQ(DoorScreenSize().width, 100);
  line.screen = {};
  DoorDefaults();
  OpenRemote();
  EXPECT_EQ(DoorScreenSize().width, 80);
  EXPECT_EQ(DoorScreenSize().height, 24);
  // The first report of the new session is news, even the size of the last.
  line.screen = {100, 40};
  EXPECT_EQ(DoorScreenSize().width, 100);
}

}  // namespace
