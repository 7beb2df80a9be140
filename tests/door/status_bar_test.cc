#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"

namespace {

using StatusBar = DoorTest;

// The characters of a row from one column to another, inclusive.
std::string Columns(const page::TextPage& page, int row, int first, int last) {
  return page.RowBytes(row).substr(static_cast<std::size_t>(first - 1),
                                   static_cast<std::size_t>(last - first + 1));
}

void OpenWith(std::string_view name, std::string_view alias, std::int32_t baud = 2400) {
  DoorState.StatusRow = 25;
  InitDoor(1, baud, name, alias, 3600, kAnsi, 25);
}

TEST_F(StatusBar, NameAndAliasFollowTheirRules) {
  struct Case {
    const char* name;
    const char* alias;
    const char* fromColumnTwo;  // columns 2 to 40
  };
  const std::vector<Case> cases = {
      {"John Doe", "JOHN DOE", "John Doe"},
      {"John Doe", "", "  John Doe"},
      {"John Doe", "Night Owl", "Night Owl  John Doe"},
      {"Abcdefghijklmnopqrstuvwxyz", "Abcdefghijklmnopqrstuvwxyz", "Abcdefghijklmnopqrstu"},
      {"Bob", "Abcdefghijklmnopqrstuvwxyz", "Abcdefghijklmnopqrstu  Bob"},
  };
  for (const Case& c : cases) {
    SetUp();
    OpenWith(c.name, c.alias);
    std::string expected = c.fromColumnTwo;
    expected.resize(39, ' ');
    EXPECT_EQ(Columns(page(), 25, 2, 40), expected) << c.name << " / " << c.alias;
  }
}

TEST_F(StatusBar, AliasAndNameHaveTheirOwnColours) {
  OpenWith("John Doe", "");
  EXPECT_EQ(page().At(2, 25).attribute, DoorState.UserAliasColour);
  EXPECT_EQ(page().At(3, 25).attribute, DoorState.UserAliasColour);
  EXPECT_EQ(page().At(4, 25).attribute, DoorState.UserNameColour);
  EXPECT_EQ(page().At(1, 25).attribute, DoorState.StatusBarColour);
}

TEST_F(StatusBar, SpeedEndsAtColumnFiftyThree) {
  struct Case {
    std::int32_t baud;
    int first;
    const char* text;
  };
  const std::vector<Case> cases = {
      {2400, 50, "2400"}, {19200, 49, "19200"}, {115200, 48, "115200"}, {0, 49, "Local"}};
  for (const Case& c : cases) {
    SetUp();
    OpenWith("John Doe", "John Doe", c.baud);
    EXPECT_EQ(Columns(page(), 25, c.first, 53), c.text) << c.baud;
    EXPECT_EQ(page().At(c.first - 1, 25).character, ' ') << c.baud;
    EXPECT_EQ(page().At(c.first, 25).attribute, DoorState.BaudColour) << c.baud;
  }
}

TEST_F(StatusBar, NodeTagEndsAtColumnFortyTwo) {
  for (auto [node, first] : std::vector<std::pair<int, int>>{{1, 38}, {12, 37}}) {
    SetUp();
    DoorState.ShowNode = true;
    DoorState.NodeNumber = static_cast<std::uint8_t>(node);
    OpenWith("John Doe", "John Doe");
    EXPECT_EQ(Columns(page(), 25, first, 42), "Node" + std::to_string(node));
    EXPECT_EQ(page().At(first, 25).attribute, DoorState.NodeColour);
  }
}

TEST_F(StatusBar, TagsAndLabelsStandInTheirColumns) {
  OpenWith("John Doe", "John Doe");
  EXPECT_EQ(Columns(page(), 25, 55, 58), "Ansi");
  EXPECT_EQ(Columns(page(), 25, 44, 47), "    ");
  EXPECT_EQ(Columns(page(), 25, 61, 63), "KP:");
  EXPECT_EQ(Columns(page(), 25, 70, 73), "TL: ");
  DoorState.Multitasker = 3;
  DoorState.GraphicsMode = kAvatar;
  DrawStatusLine();
  EXPECT_EQ(Columns(page(), 25, 44, 47), " Win");
  EXPECT_EQ(Columns(page(), 25, 55, 58), "Avt0");
}

TEST_F(StatusBar, BottomBarScrollsTheTextOutOfItsWay) {
  // A whole-screen window with the cursor on the last row.
  page().SetWindow(1, 25);
  page().GotoXY(1, 24);
  page().Write("row 24");
  page().GotoXY(1, 25);
  page().Write("row 25");
  page().GotoXY(7, 25);
  DoorState.StatusRow = 25;
  DrawStatusLine();
  EXPECT_EQ(page().RowText(22), "row 24");
  EXPECT_EQ(page().RowText(23), "row 25");
  EXPECT_EQ(page().WindowTop(), 1);
  EXPECT_EQ(page().WindowBottom(), 23);
  EXPECT_EQ(page().WhereX(), 7);
  EXPECT_EQ(page().WhereY(), 23);
  EXPECT_EQ(page().RowText(24), "");
}

TEST_F(StatusBar, BottomBarLeavesTextAloneWhenTheCursorIsAbove) {
  page().GotoXY(3, 5);
  page().Write("stay");
  DoorState.StatusRow = 25;
  DrawStatusLine();
  EXPECT_EQ(page().RowText(5), "  stay");
  EXPECT_EQ(page().WhereY(), 5);
}

TEST_F(StatusBar, TopBarKeepsItsRowAndTheOneBelowOutsideTheWindow) {
  DoorState.StatusRow = 1;
  DrawStatusLine();
  EXPECT_EQ(page().WindowTop(), 3);
  EXPECT_EQ(page().WindowBottom(), 25);
  EXPECT_NE(page().RowText(1), "");
}

TEST_F(StatusBar, MovingTheBarBlanksItsOldRow) {
  OpenWith("John Doe", "John Doe");
  DoorState.StatusRow = 1;
  DoorWrite("");
  EXPECT_EQ(page().RowText(25), "");
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(page().At(column, 25).attribute, 7) << column;
  }
  EXPECT_NE(page().RowText(1).find("John Doe"), std::string::npos);
  DoorState.StatusRow = 0;
  DoorWrite("");
  EXPECT_EQ(page().RowText(1), "");
  EXPECT_EQ(page().WindowBottom(), 25);
}

TEST_F(StatusBar, RowsBelowTheScreenAreNeverDrawn) {
  OpenWith("John Doe", "John Doe");
  DoorState.StatusRow = 30;
  DoorWrite("");
  EXPECT_EQ(DoorState.StatusRowShown, 30);
  EXPECT_EQ(page().RowText(25), "");
  EXPECT_EQ(page().WindowBottom(), 23) << "the window stays as it was";
}

TEST_F(StatusBar, InformationLineAboveABottomBar) {
  DoorState.ShowInfoLine = true;
  DoorState.ProgramName = "Brinvale";
  DoorState.ProgramVersion = "1.10";
  DoorState.ProgramAuthor = "Sysop";
  DoorState.ProgramNote = "note";
  DrawStatusLine();
  EXPECT_EQ(page().RowText(24), " Brinvale v1.10  by Sysop  note");
  EXPECT_EQ(page().At(80, 24).attribute, DoorState.InfoLineColour);
}

TEST_F(StatusBar, PutScreenTextIgnoresRowOrColumnZero) {
  const std::string before = page().Dump();
  PutScreenText(0, 5, "x", 7);
  PutScreenText(5, 0, "x", 7);
  EXPECT_EQ(page().Dump(), before);
}

}  // namespace
