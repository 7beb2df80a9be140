#include "kit/drop_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "kit/kit.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

std::string Dorinfo(const std::string& firstName) {
  return "BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD\r\n0\r\n" + firstName +
         "\r\nCALLER\r\nTOWN\r\n1\r\n100\r\n30\r\n";
}

const std::string kDoor32File =
    "2\r\n5\r\n38400\r\nBBS\r\n1\r\nDoor Thirtytwo\r\n\r\n10\r\n20\r\n1\r\n4\r\n";
const std::string kDoorSysFile =
    "COM1:\r\n19200\r\n8\r\n6\r\n19200\r\nY\r\nN\r\nY\r\nY\r\nDoor Sys\r\nTown\r\n1\r\n2\r\nPW\r\n"
    "10\r\n3\r\n01/01/26\r\n600\r\n10\r\nGR\r\n";

// As the kit's start-up reads them: DOOR32.SYS before the line is opened,
// the others after it.
DropRead ReadBoth(unsigned accepted, const std::string& directory, std::optional<int> node) {
  DropRead read = ReadDoor32SysFirst(accepted, directory);
  if (!read.door32Tried) ReadOtherDropFiles(accepted, directory, node, read);
  return read;
}

class DropFiles : public DoorTest {};

TEST_F(DropFiles, TheFirstAcceptedFileThereIsReadInTheOrderBbsesExpect) {
  struct Case {
    const char* what;
    unsigned accepted;
    std::vector<std::string> files;
    std::optional<int> node;
    std::string name;  // the caller read, or the failure
  };
  const std::vector<Case> cases = {
      {"DOOR32.SYS first",
       kEveryDropFile,
       {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"},
       2,
       "Door Thirtytwo"},
      {"then DOOR.SYS", kEveryDropFile, {"DOOR.SYS", "DORINFO1.DEF"}, std::nullopt, "Door Sys"},
      {"then the node's DORINFOn.DEF",
       kEveryDropFile,
       {"DORINFO1.DEF", "dorinfo3.def"},
       3,
       "Three Caller"},
      {"then DORINFO1.DEF", kEveryDropFile, {"DORINFO1.DEF"}, 3, "One Caller"},
      {"without a node DORINFO1.DEF",
       kEveryDropFile,
       {"DORINFO1.DEF", "DORINFO3.DEF"},
       std::nullopt,
       "One Caller"},
      {"a file not accepted is passed over",
       kDorinfo1Def,
       {"DOOR32.SYS", "DOOR.SYS", "DORINFO3.DEF", "DORINFO1.DEF"},
       3,
       "One Caller"},
      {"the node's file alone, and no other",
       kDorinfoNodeDef,
       {"DORINFO1.DEF", "DORINFO3.DEF"},
       3,
       "Three Caller"},
      {"none: the last looked for is missed", kEveryDropFile, {}, 3, "Cannot Find DORINFO1.DEF"},
      {"DORINFO1.DEF alone missed",
       kDorinfo1Def,
       {"DOOR.SYS"},
       std::nullopt,
       "Cannot Find DORINFO1.DEF"},
      {"DOOR.SYS alone missed", kDoorSys, {"DORINFO1.DEF"}, std::nullopt, "Cannot Find DOOR.SYS"},
      {"the node's file alone missed",
       kDorinfoNodeDef,
       {"DORINFO1.DEF"},
       4,
       "Cannot Find DORINFO4.DEF"},
      {"a bad file is not passed over for the next",
       kEveryDropFile,
       {"BAD:DOOR.SYS", "DORINFO1.DEF"},
       std::nullopt,
       "Cannot Read DOOR.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.MakeDirectory("node");
    for (const std::string& file : c.files) {
      if (file == "BAD:DOOR.SYS") {
        dir.Write("node/DOOR.SYS", "LPT1:\r\n");
      } else if (file == "DOOR32.SYS") {
        dir.Write("node/" + file, kDoor32File);
      } else if (file == "DOOR.SYS") {
        dir.Write("node/" + file, kDoorSysFile);
      } else {
        dir.Write("node/" + file, Dorinfo(file.find('3') != std::string::npos ? "THREE" : "ONE"));
      }
    }
    DoorState = DoorRecord{};
    DoorDefaults();
    DoorChoices choices;
    DropRead read = ReadBoth(c.accepted, dir.PathOf("node") + "/", c.node);
    if (!read.failure.empty()) {
      EXPECT_EQ(read.failure, c.name);
      EXPECT_FALSE(read.hint.empty());
      continue;
    }
    TakeDropFiles(read, choices);
    EXPECT_EQ(DoorState.UserName, c.name);
    EXPECT_FALSE(DoorState.NodeDropFile) << "the record's own switch is left as it was";
  }
}

TEST_F(DropFiles, TheNodeOfDoor32SysOrDoorSysIsTheSessionsUnlessTheCommandLineGaveOne) {
  fixture::TempDir dir;
  dir.Write("DOOR.SYS", kDoorSysFile);
  DoorChoices choices;
  TakeDropFiles(ReadBoth(kEveryDropFile, dir.PathOf(""), std::nullopt), choices);
  EXPECT_EQ(choices.WatchNode, 6);
  EXPECT_EQ(DoorState.NodeNumber, 6);
  EXPECT_EQ(DoorState.SecondsLeft, 600);
  EXPECT_EQ(DoorState.BaudRate, 19200);
  DoorChoices given;
  given.WatchNode = 9;
  TakeDropFiles(ReadBoth(kEveryDropFile, dir.PathOf(""), 9), given);
  EXPECT_EQ(given.WatchNode, 9);
}

TEST_F(DropFiles, Door32SysNamesTheLineAndHandleMinusOneIsStandardInputAndOutput) {
  struct Case {
    const char* what;
    std::string handle;
    bool lineGiven;
    bool telnetGiven;
    platform::LineKind kind;
    int descriptor;
    bool telnet;
    bool noted;
    bool advisesTelnet;
  };
  const std::vector<Case> cases = {
      {"a socket handed over", "5", false, false, platform::LineKind::kDescriptor, 5, true, false,
       false},
      {"handle -1", "-1", false, false, platform::LineKind::kStdio, -1, false, true, true},
      {"handle -1 with --telnet given", "-1", false, true, platform::LineKind::kStdio, -1, true,
       true, false},
      {"the command line's line wins", "5", true, false, platform::LineKind::kTcp, -1, false, false,
       false},
      {"the command line's line wins over -1", "-1", true, false, platform::LineKind::kTcp, -1,
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("DOOR32.SYS",
              "2\r\n" + c.handle + "\r\n38400\r\nBBS\r\n1\r\nJane\r\n\r\n10\r\n20\r\n1\r\n");
    DropRead read = ReadBoth(kEveryDropFile, dir.PathOf(""), std::nullopt);
    ASSERT_TRUE(read.door32) << read.failure << " " << read.hint;
    platform::LineOptions options;
    if (c.lineGiven) options.kind = platform::LineKind::kTcp;
    options.telnet = c.telnetGiven;
    TakeDropLine(read, options, c.lineGiven);
    EXPECT_EQ(options.kind, c.kind);
    if (c.kind == platform::LineKind::kDescriptor) {
      EXPECT_EQ(options.descriptor, c.descriptor);
    }
    EXPECT_EQ(options.telnet, c.telnet);
    EXPECT_EQ(!read.note.empty(), c.noted) << read.note;
    if (c.noted) {
      EXPECT_NE(read.note.find("DOOR32.SYS line 2"), std::string::npos) << read.note;
      EXPECT_NE(read.note.find("standard input and output"), std::string::npos) << read.note;
      EXPECT_EQ(read.note.find("add --telnet") != std::string::npos, c.advisesTelnet) << read.note;
      EXPECT_EQ(read.note.find("as a raw telnet connection (--telnet)") != std::string::npos,
                c.telnetGiven)
          << read.note;
    }
  }
}

}  // namespace
