/*
 * Checks how a session turns its argument into DropPath and the colour numbers of ConfigRecord
 * into ColourCodes. Results are left in globals, so each test sets its input, makes the call and
 * then reads them.
 */
#include "program/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/config.h"

namespace {

TEST(DropPathArgument, TakesTheThreeForms) {
  struct Case {
    const char* argument;
    const char* dropPath;
  };
  // After /D: the path starts behind the next colon, so /D:E:\RA\NODE2 loses its drive; without
  // that colon it is empty.
  const std::vector<Case> cases = {
      {"E:\\BBS\\NODE1", "E:\\BBS\\NODE1\\"},
      {"E:\\BBS\\NODE1\\", "E:\\BBS\\NODE1\\"},
      {"/bbs/node1", "/bbs/node1\\"},
      {"\\", "\\"},
      {nullptr, "\\"},
      {"/D:E:\\BBS\\NODE1", "\\BBS\\NODE1\\"},
      {"/d:E:\\RA\\NODE2", "\\RA\\NODE2\\"},
      {"/D:", ""},
      {"/D:E\\RA", ""},
      {"/D:E:", "\\"},
      {"/D:x:/bbs/node1:extra", "/bbs/node1"},
  };
  for (const Case& c : cases) {
    TakeDropPath(c.argument);
    EXPECT_EQ(DropPath, c.dropPath) << (c.argument ? c.argument : "(none)");
  }
}

TEST(ColourCodes, NumbersBecomeTheDoorWritersCodeCharacters) {
  ConfigRecord.BorderColour = 0;
  ConfigRecord.BorderAccentColour = 9;
  ConfigRecord.VersionColour = 10;
  ConfigRecord.TitleColour = 15;
  ConfigRecord.NumberColour = 16;
  ConfigRecord.NameColour = -1;
  ConfigRecord.LocationColour = 11;
  ConfigRecord.TimesColour = 12;
  ConfigRecord.LogOnColour = 13;
  ConfigRecord.LogOffColour = 14;
  ConfigRecord.LabelColour = 7;
  ConfigRecord.ValueColour = 100;
  ConfigRecord.TextColour = 3;
  BuildColourCodes();
  // Colours 10 to 15 become one character each; other numbers, even -1 and 100, stay decimal text.
  EXPECT_EQ(ColourCodes, (std::array<std::string, 13>{"0", "9", "^", "%", "16", "-1", "!", "@", "#",
                                                      "$", "7", "100", "3"}));
}

}  // namespace
