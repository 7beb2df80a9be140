#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"

namespace {

using DoorShutdown = DoorTest;

TEST_F(DoorShutdown, RemoteCloseFlushesWaitsAndReleasesThePort) {
  OpenRemote();
  static int closes = 0;
  closes = 0;
  DoorState.OnDoorClose = [] { ++closes; };
  page().SetAttribute(0x1E);
  EXPECT_EQ(ExitCodeOf([] { CloseDoor(); }), 0);
  EXPECT_EQ(line.calls, (std::vector<std::string>{"flush 0", "deinit 0"}));
  EXPECT_EQ(clock.delays, std::vector<int>{500});
  EXPECT_EQ(page().RowText(25), "");
  EXPECT_EQ(page().At(1, 25).attribute, 7);
  EXPECT_EQ(page().Attribute(), 0x17) << "light grey, background kept";
  EXPECT_EQ(closes, 1);
}

TEST_F(DoorShutdown, LocalCloseOnlyBlanksTheBar) {
  OpenLocal();
  EXPECT_EQ(ExitCodeOf([] { CloseDoor(); }), 0);
  EXPECT_TRUE(line.calls.empty());
  EXPECT_TRUE(clock.delays.empty());
  EXPECT_EQ(page().RowText(25), "");
}

TEST_F(DoorShutdown, InformationLineIsBlankedOnlyWhenShown) {
  DoorState.ShowInfoLine = true;
  OpenLocal();
  ASSERT_NE(page().RowText(24), "");
  ExitCodeOf([] { CloseDoor(); });
  EXPECT_EQ(page().RowText(24), "");

  SetUp();
  OpenLocal();
  PutScreenText(1, 24, "keep", 7);
  ExitCodeOf([] { CloseDoor(); });
  EXPECT_EQ(page().RowText(24), "keep");
}

TEST_F(DoorShutdown, ExitCodeIsTheSessionRecords) {
  OpenLocal();
  DoorState.ExitCode = 42;
  EXPECT_EQ(ExitCodeOf([] { CloseDoor(); }), 42);
}

}  // namespace
