/*
 * Writes sample drop files into a temporary directory, has them read, and checks which one was
 * chosen, which line it leads to and what the sysop is told when it fails. ReadBoth finds and
 * reads the file, TakeDropLine settles the line, telnet and charset, and TakeDropFiles fills
 * DoorState and the choices. One DropRead carries the result, the note or the failure through
 * these steps, so their order matters. The sample files name different callers, and the name that
 * reaches DoorState therefore tells which file was read.
 */
#include "kit/drop_file_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "kit/kit.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

// The name comes back joined and in mixed case: ONE with the fixed last name CALLER is read as One
// Caller.
std::string Dorinfo(const std::string& firstName) {
  return "BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD\r\n0\r\n" + firstName +
         "\r\nCALLER\r\nTOWN\r\n1\r\n100\r\n30\r\n";
}

const std::string kDoor32File =
    "2\r\n5\r\n38400\r\nBBS\r\n1\r\nDoor Thirtytwo\r\n\r\n10\r\n20\r\n1\r\n4\r\n";
const std::string kChainFile =
    "27\r\nCHAINY\r\nChain Caller\r\n\r\n25\r\nM\r\n100\r\n10/14/26\r\n132\r\n50\r\n255\r\n"
    "0\r\n0\r\n1\r\n0\r\n1800\r\nG\\\r\nD\\\r\nL.LOG\r\nBBS.LOG\r\n19200\r\n1\r\n";
const std::string kBbsdevFile =
    "1.0\r\nstdio\r\n\r\nBbsdev Caller\r\nkey\r\n80\r\n25\r\nY\r\nN\r\n\r\n\r\nUTF-8\r\n"
    "en-US\r\nBBS 1\r\nBBS\r\nSysop\r\n50\r\n7\r\nN\r\n";
const std::string kDoorSysFile =
    "COM1:\r\n19200\r\n8\r\n6\r\n19200\r\nY\r\nN\r\nY\r\nY\r\nDoor Sys\r\nTown\r\n1\r\n2\r\nPW\r\n"
    "10\r\n3\r\n01/01/26\r\n600\r\n10\r\nGR\r\n";

// As the kit's start-up reads them: DOOR32.SYS before the line is opened,
// the others after it.
DropRead ReadBoth(unsigned accepted, const std::string& dropPath, std::optional<int> node,
                  const std::optional<std::string>& bbsdevPath = std::nullopt) {
  // The place is worked out once and used by both steps. The second step gets the first one's
  // result, so a DOOR32.SYS already read stays the choice even with a DOOR.SYS beside it.
  const DropPlace place = PlaceOfDropPath(dropPath);
  DropRead read = ReadLineDropFiles(accepted, place, bbsdevPath);
  ReadOtherDropFiles(accepted, place, place.directory, node, read);
  return read;
}

class DropFiles : public DoorTest {};

TEST_F(DropFiles, TheFirstAcceptedFileThereIsReadInTheOrderBbsesExpect) {
  struct Case {
    const char* what;
    // A set of bits, one for each kind of file: kEveryDropFile & ~kBbsdevDrp accepts all but
    // BBSDEV.DRP, so CHAIN.TXT is read although BBSDEV.DRP lies beside it.
    unsigned accepted;
    std::vector<std::string> files;
    std::optional<int> node;
    std::string name;  // the caller read, or the failure
  };
  // Together the rows fix the order BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, CHAIN.TXT, the node's
  // DORINFO file, DORINFO1.DEF. With node 3, dorinfo3.def wins over DORINFO1.DEF; without a node
  // DORINFO3.DEF is ignored. Node 3 with only DORINFO1.DEF there falls back to that file, but only
  // if the door accepts it: a door of kDorinfoNodeDef alone fails with node 4.
  const std::vector<Case> cases = {
      {"DOOR32.SYS first",
       kEveryDropFile,
       {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"},
       2,
       "Door Thirtytwo"},
      {"BBSDEV.DRP before all",
       kEveryDropFile,
       {"BBSDEV.DRP", "DOOR32.SYS", "DOOR.SYS", "CHAIN.TXT", "DORINFO1.DEF"},
       std::nullopt,
       "Bbsdev Caller"},
      {"then DOOR.SYS",
       kEveryDropFile,
       {"DOOR.SYS", "CHAIN.TXT", "DORINFO1.DEF"},
       std::nullopt,
       "Door Sys"},
      {"then CHAIN.TXT", kEveryDropFile, {"CHAIN.TXT", "DORINFO1.DEF"}, 3, "Chain Caller"},
      {"CHAIN.TXT alone", kChainTxt, {"CHAIN.TXT"}, std::nullopt, "Chain Caller"},
      {"BBSDEV.DRP not accepted is passed over",
       kEveryDropFile & ~unsigned{kBbsdevDrp},
       {"BBSDEV.DRP", "CHAIN.TXT"},
       std::nullopt,
       "Chain Caller"},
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
      {"none: every file accepted is named", kEveryDropFile, {}, 3, "Cannot Find A Drop File"},
      {"none of two: both are named",
       kDoor32Sys | kDorinfo1Def,
       {},
       std::nullopt,
       "Cannot Find DOOR32.SYS or DORINFO1.DEF"},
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
    // Made even when the row has no files, so that those rows fail for want of a file and not for
    // want of a directory.
    dir.MakeDirectory("node");
    for (const std::string& file : c.files) {
      // The prefix is a mark for this loop and not part of the file name. The row expects a
      // failure naming DOOR.SYS, which shows that the good DORINFO1.DEF beside it was not tried
      // instead.
      if (file == "BAD:DOOR.SYS") {
        dir.Write("node/DOOR.SYS", "LPT1:\r\n");
      } else if (file == "DOOR32.SYS") {
        dir.Write("node/" + file, kDoor32File);
      } else if (file == "DOOR.SYS") {
        dir.Write("node/" + file, kDoorSysFile);
      } else if (file == "CHAIN.TXT") {
        dir.Write("node/" + file, kChainFile);
      } else if (file == "BBSDEV.DRP") {
        dir.Write("node/" + file, kBbsdevFile);
      } else {
        // The digit picks the caller, in either letter case of the file name, so Three Caller
        // means the node's file was read and One Caller means DORINFO1.DEF was.
        dir.Write("node/" + file, Dorinfo(file.find('3') != std::string::npos ? "THREE" : "ONE"));
      }
    }
    // DoorState outlives the row, so without this reset the name left by an earlier row could pass
    // for the one just read.
    DoorState = DoorRecord{};
    DoorDefaults();
    DoorChoices choices;
    // The directory is given with a closing slash here and without one in the test of named files,
    // so both forms have to work.
    DropRead read = ReadBoth(c.accepted, dir.PathOf("node") + "/", c.node);
    // A row that expects a caller cannot slip through here, since its name would not equal the
    // failure text.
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
  // The 6 from DOOR.SYS goes to two places, the choices and DoorState, and both are checked.
  EXPECT_EQ(choices.WatchNode, 6);
  EXPECT_EQ(DoorState.NodeNumber, 6);
  EXPECT_EQ(DoorState.SecondsLeft, 600);
  EXPECT_EQ(DoorState.BaudRate, 19200);
  DoorChoices given;
  // A WatchNode already set stands for --node, and the 6 in the file must not replace it.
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
    // A failure here ends the whole test and not just the row, since without a DOOR32.SYS read
    // there is no line to take.
    ASSERT_TRUE(read.door32) << read.failure << " " << read.hint;
    platform::LineOptions options;
    // A TCP line is something these files cannot give, so it shows at once if the file has
    // overwritten the command line's choice.
    if (c.lineGiven) options.kind = platform::LineKind::kTcp;
    options.telnet = c.telnetGiven;
    // The last two arguments say whether the command line named the line and the charset; options
    // alone cannot show it, as a default looks the same as a choice.
    TakeDropLine(read, options, c.lineGiven, false);
    EXPECT_EQ(options.kind, c.kind);
    // In rows of another kind the -1 in the table only fills the column, and the descriptor is not
    // compared.
    if (c.kind == platform::LineKind::kDescriptor) {
      EXPECT_EQ(options.descriptor, c.descriptor);
    }
    EXPECT_EQ(options.telnet, c.telnet);
    EXPECT_EQ(!read.note.empty(), c.noted) << read.note;
    if (c.noted) {
      EXPECT_NE(read.note.find("DOOR32.SYS line 2"), std::string::npos) << read.note;
      EXPECT_NE(read.note.find("standard input and output"), std::string::npos) << read.note;
      // The note has two wordings. Handle -1 alone advises adding --telnet; handle -1 with
      // --telnet says the caller is taken as a raw telnet connection, and the advice is left out.
      EXPECT_EQ(read.note.find("add --telnet") != std::string::npos, c.advisesTelnet) << read.note;
      EXPECT_EQ(read.note.find("as a raw telnet connection (--telnet)") != std::string::npos,
                c.telnetGiven)
          << read.note;
    }
  }
}

// The drop path may be one drop file itself, as Synchronet's %f gives it;
// BBSDEV_DRP names its file wherever it is; and when none is found, the
// sysop is told which were looked for and which drop files are there.
TEST_F(DropFiles, ADropPathOrBbsdevDrpNamingAFileReadsThatFileAlone) {
  struct Case {
    const char* what;
    unsigned accepted;
    std::vector<std::string> files;  // in node/
    std::string dropPath;            // below the test's directory
    bool bbsdevVariable;             // BBSDEV_DRP names node/other/BBSDEV.DRP
    std::string name;                // the caller read, or the failure
    std::string hint;                // in the failure's hint
  };
  // The file named by the path comes first, then the one BBSDEV_DRP names, then a search of the
  // directory. So node/DOOR.SYS gives Door Sys though DOOR32.SYS lies beside it, and DORINFO3.DEF
  // is read without a node because it was named. A BBSDEV_DRP that leads to no file is a failure,
  // even though the DOOR.SYS in the directory could have been read.
  const std::vector<Case> cases = {
      {"DOOR.SYS named beside DOOR32.SYS",
       kEveryDropFile,
       {"DOOR32.SYS", "DOOR.SYS"},
       "node/DOOR.SYS",
       false,
       "Door Sys",
       ""},
      {"door32.sys named in lower case",
       kEveryDropFile,
       {"DOOR32.SYS", "DOOR.SYS"},
       "node/door32.sys",
       false,
       "Door Thirtytwo",
       ""},
      {"CHAIN.TXT named",
       kEveryDropFile,
       {"DOOR.SYS", "CHAIN.TXT"},
       "node/CHAIN.TXT",
       false,
       "Chain Caller",
       ""},
      {"DORINFO3.DEF named, without --node",
       kEveryDropFile,
       {"DORINFO1.DEF", "DORINFO3.DEF"},
       "node/DORINFO3.DEF",
       false,
       "Three Caller",
       ""},
      {"DORINFO1.DEF named to a door of DORINFO1.DEF alone",
       kDorinfo1Def,
       {"DOOR.SYS", "DORINFO1.DEF"},
       "node/DORINFO1.DEF",
       false,
       "One Caller",
       ""},
      {"BBSDEV.DRP named",
       kEveryDropFile,
       {"DOOR.SYS", "BBSDEV.DRP"},
       "node/BBSDEV.DRP",
       false,
       "Bbsdev Caller",
       ""},
      {"BBSDEV_DRP before the directory",
       kEveryDropFile,
       {"DOOR32.SYS", "other/BBSDEV.DRP"},
       "node",
       true,
       "Bbsdev Caller",
       ""},
      {"a named file wins over BBSDEV_DRP",
       kEveryDropFile,
       {"DOOR.SYS", "other/BBSDEV.DRP"},
       "node/DOOR.SYS",
       true,
       "Door Sys",
       ""},
      {"BBSDEV_DRP naming no file",
       kEveryDropFile,
       {"DOOR.SYS"},
       "node",
       true,
       "Cannot Find BBSDEV.DRP",
       "the file BBSDEV_DRP names"},
      {"a file the door does not read",
       kDorinfo1Def,
       {"DOOR.SYS"},
       "node/DOOR.SYS",
       false,
       "Cannot Find DORINFO1.DEF",
       "which kit-test does not read; give the directory"},
      {"a file that is no drop file",
       kEveryDropFile,
       {"NOTES.TXT"},
       "node/NOTES.TXT",
       false,
       "Cannot Find A Drop File",
       "node/NOTES.TXT, which kit-test does not read"},
      {"DORINFO2.DEF alone, no --node, to a door that reads DORINFOn.DEF",
       kEveryDropFile,
       {"DORINFO2.DEF"},
       "node",
       false,
       "Cannot Find BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, "
       "CHAIN.TXT or DORINFO1.DEF",
       "holds DORINFO2.DEF; --node=2 reads DORINFO2.DEF"},
      {"DORINFO2.DEF alone to a door of DORINFO1.DEF alone",
       kDorinfo1Def,
       {"DORINFO2.DEF"},
       "node",
       false,
       "Cannot Find DORINFO1.DEF",
       "there is no such file; "},
      {"a directory that is not there",
       kDoor32Sys | kDoorSys,
       {},
       "none",
       false,
       "Cannot Find DOOR32.SYS or DOOR.SYS",
       "for DOOR32.SYS or DOOR.SYS in any letter case: "
       "the directory is not there"},
  };
  // The hints quote the program's name, and two rows look for "which kit-test does not read".
  platform::SetProgramName("kit-test");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.MakeDirectory("node");
    dir.MakeDirectory("node/other");
    for (const std::string& file : c.files) {
      // Only the part after the last slash picks the contents, so other/BBSDEV.DRP gets the
      // BBSDEV.DRP sample; a name without a slash is used whole.
      const std::string base = file.substr(file.find_last_of('/') + 1);
      // Kept for names that match nothing below, such as NOTES.TXT, which must not pass for a drop
      // file.
      std::string bytes = "nothing a door reads\r\n";
      if (base == "DOOR32.SYS") bytes = kDoor32File;
      if (base == "DOOR.SYS") bytes = kDoorSysFile;
      if (base == "CHAIN.TXT") bytes = kChainFile;
      if (base == "BBSDEV.DRP") bytes = kBbsdevFile;
      if (base.starts_with("DORINFO")) {
        // DORINFO is seven letters, so index 7 is the digit after it: DORINFO2.DEF gives TWO.
        bytes = Dorinfo(base[7] == '3' ? "THREE" : base[7] == '2' ? "TWO" : "ONE");
      }
      dir.Write("node/" + file, bytes);
    }
    DoorState = DoorRecord{};
    DoorDefaults();
    std::optional<std::string> variable;
    // The value is passed as an argument and not set in the environment, so it cannot carry over
    // into the next row or another test.
    if (c.bbsdevVariable) variable = dir.PathOf("node/other/BBSDEV.DRP");
    // This row is known by its text, so rewording it in the table would turn it into a case where
    // the variable names a file in node/other. The std::string makes this a comparison of text and
    // not of pointers.
    if (c.what == std::string("BBSDEV_DRP naming no file")) variable = dir.PathOf("gone.drp");
    DropRead read = ReadBoth(c.accepted, dir.PathOf(c.dropPath), std::nullopt, variable);
    if (!read.failure.empty()) {
      EXPECT_EQ(read.failure, c.name) << read.hint;
      // An empty text is found in any hint, so a failure row without a hint of its own would check
      // nothing here.
      EXPECT_NE(read.hint.find(c.hint), std::string::npos) << read.hint;
      continue;
    }
    // A hint in the table means that a failure was expected, so coming here with one means a file
    // was read that should not have been.
    EXPECT_TRUE(c.hint.empty());
    DoorChoices choices;
    TakeDropFiles(read, choices);
    EXPECT_EQ(DoorState.UserName, c.name);
  }
}

// What the line is decides how a drop file's comm type is taken: a tty is
// never telnet, a local file with a caller on a socket or a pipe is that
// caller, and handles 0 and 1 are standard input and output.
TEST_F(DropFiles, TheLineIsDecidedFromWhatTheDescriptorsAre) {
  using Kind = platform::DescriptorKind;
  using platform::LineKind;
  struct Case {
    const char* what;
    std::string file;  // DOOR32.SYS lines 1 and 2, or "BBSDEV:" and lines 2 and 3
    // A descriptor not listed counts as closed, as in the row with standard input closed.
    std::map<int, Kind> descriptors;
    bool telnetGiven;
    LineKind kind;
    int descriptor;  // for kDescriptor
    bool telnet;
    std::int32_t speed;  // the session's, once taken
    std::string note;    // in the note for the sysop, or empty for none
  };
  const Kind tty = Kind::kTerminal, sock = Kind::kSocket, pipe = Kind::kPipe;
  // Comm type 2 asks for telnet, which is kept on a socket but dropped with a note on a terminal
  // or a pipe; --telnet turns it on there too. Handles 0 and 1 become standard input and output,
  // but a 0 that is closed stays descriptor 0. Type 0 stays local at speed 0 on a terminal or
  // /dev/null; on a socket or a pipe it becomes a caller at 38400. BBSDEV.DRP does not turn telnet
  // on by itself, even for a socket.
  const std::vector<Case> cases = {
      {"2/0 on the pty a bridge gave",
       "2\r\n0",
       {{0, tty}},
       false,
       LineKind::kStdio,
       -1,
       false,
       38400,
       "a terminal: the caller is taken on it without telnet"},
      {"2/0 on a socket", "2\r\n0", {{0, sock}}, false, LineKind::kStdio, -1, true, 38400, ""},
      {"2/1 on a pty",
       "2\r\n1",
       {{0, tty}, {1, tty}},
       false,
       LineKind::kStdio,
       -1,
       false,
       38400,
       "without telnet"},
      {"2/1 on the pipes Mystic gives",
       "2\r\n1",
       {{0, pipe}, {1, pipe}},
       false,
       LineKind::kStdio,
       -1,
       false,
       38400,
       "descriptor 1, a pipe: the caller is taken on it without telnet"},
      {"2/5 a tty handed over",
       "2\r\n5",
       {{5, tty}},
       false,
       LineKind::kDescriptor,
       5,
       false,
       38400,
       "without telnet"},
      {"2/5 a socket handed over",
       "2\r\n5",
       {{5, sock}},
       false,
       LineKind::kDescriptor,
       5,
       true,
       38400,
       ""},
      {"2/0 on a pty with --telnet",
       "2\r\n0",
       {{0, tty}},
       true,
       LineKind::kStdio,
       -1,
       true,
       38400,
       ""},
      {"1/0 a serial line on standard input",
       "1\r\n0",
       {{0, tty}},
       false,
       LineKind::kStdio,
       -1,
       false,
       38400,
       ""},
      {"2/0 with standard input closed",
       "2\r\n0",
       {},
       false,
       LineKind::kDescriptor,
       0,
       true,
       38400,
       ""},
      {"0/0 with the caller on a socket",
       "0\r\n0",
       {{0, sock}},
       false,
       LineKind::kStdio,
       -1,
       false,
       38400,
       "standard input is a socket, not a terminal"},
      {"0/0 with the caller on a pipe",
       "0\r\n0",
       {{0, pipe}},
       false,
       LineKind::kStdio,
       -1,
       false,
       38400,
       "a pipe"},
      {"0/0 on a terminal stays local",
       "0\r\n0",
       {{0, tty}},
       false,
       LineKind::kStdio,
       -1,
       false,
       0,
       ""},
      {"0/0 on /dev/null stays local",
       "0\r\n0",
       {{0, Kind::kOther}},
       false,
       LineKind::kStdio,
       -1,
       false,
       0,
       ""},
      {"BBSDEV.DRP stdio on a pty",
       "BBSDEV:stdio\r\n",
       {{0, tty}},
       false,
       LineKind::kStdio,
       -1,
       false,
       115200,
       ""},
      {"BBSDEV.DRP socket 6",
       "BBSDEV:socket\r\n6",
       {{6, sock}},
       false,
       LineKind::kDescriptor,
       6,
       false,
       115200,
       "socket 6: the caller is taken on it without telnet (add --telnet"},
      {"BBSDEV.DRP socket 6 with --telnet",
       "BBSDEV:socket\r\n6",
       {{6, sock}},
       true,
       LineKind::kDescriptor,
       6,
       true,
       115200,
       ""},
      {"BBSDEV.DRP local with the caller on a socket",
       "BBSDEV:local\r\n",
       {{0, sock}},
       false,
       LineKind::kStdio,
       -1,
       false,
       115200,
       "gives local, but standard input is a socket"},
      {"BBSDEV.DRP local on a terminal",
       "BBSDEV:local\r\n",
       {{0, tty}},
       false,
       LineKind::kStdio,
       -1,
       false,
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the whole table, so no descriptor of the row before is left open.
    system.descriptors = c.descriptors;
    fixture::TempDir dir;
    if (c.file.starts_with("BBSDEV:")) {
      dir.Write("BBSDEV.DRP", "1.0\r\n" + c.file.substr(7) +
                                  "\r\nJane\r\nk\r\n80\r\n25\r\nY\r\nN\r\n\r\n\r\nIBM437\r\n"
                                  "en\r\nB\r\nB\r\nS\r\n5\r\n2\r\nN\r\n");
    } else {
      dir.Write("DOOR32.SYS", c.file + "\r\n38400\r\nBBS\r\n1\r\nJane\r\n\r\n10\r\n20\r\n1\r\n");
    }
    DropRead read = ReadBoth(kEveryDropFile, dir.PathOf(""), std::nullopt);
    ASSERT_TRUE(read.door32 || read.bbsdev) << read.failure << " " << read.hint;
    platform::LineOptions options;
    options.telnet = c.telnetGiven;
    TakeDropLine(read, options, false, false);
    EXPECT_EQ(options.kind, c.kind);
    if (c.kind == LineKind::kDescriptor) {
      EXPECT_EQ(options.descriptor, c.descriptor);
    }
    EXPECT_EQ(options.telnet, c.telnet);
    if (c.note.empty()) {
      EXPECT_EQ(read.note, "");
    } else {
      EXPECT_NE(read.note.find(c.note), std::string::npos) << read.note;
    }
    DoorChoices choices;
    // Has to follow TakeDropLine, which decides whether there is a caller on the line. The options
    // are not passed on, so that decision reaches the speed through read: type 0 on a socket ends
    // at 38400, on a terminal at 0.
    TakeDropFiles(read, choices);
    EXPECT_EQ(DoorState.BaudRate, c.speed);
  }
}

// BBSDEV.DRP names the caller's charset; --charset, or a charset the door
// cannot speak, says otherwise.
TEST_F(DropFiles, BbsdevDrpSetsTheCharsetUnlessTheCommandLineDoes) {
  struct Case {
    std::string charset;
    bool charsetGiven;
    bool lineGiven;
    platform::Charset expected;
    bool refused;
  };
  // Letter case does not matter, and US-ASCII is taken as code page 437. The word auto is refused
  // in the file although kAuto is a valid choice for the options. With --charset the file's name
  // is not judged at all, so windows-1252 is refused in one row and passes in the next.
  const std::vector<Case> cases = {
      {"UTF-8", false, false, platform::Charset::kUtf8, false},
      {"utf-8", false, true, platform::Charset::kUtf8, false},
      {"IBM437", false, false, platform::Charset::kCp437, false},
      {"US-ASCII", false, false, platform::Charset::kCp437, false},
      {"UTF-8", true, false, platform::Charset::kAuto, false},
      {"windows-1252", false, false, platform::Charset::kAuto, true},
      {"windows-1252", true, false, platform::Charset::kAuto, false},
      {"auto", false, false, platform::Charset::kAuto, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset + (c.charsetGiven ? " with --charset" : ""));
    fixture::TempDir dir;
    dir.Write("BBSDEV.DRP", "1.0\r\nstdio\r\n\r\nJane\r\nk\r\n80\r\n25\r\nY\r\nN\r\n\r\n\r\n" +
                                c.charset + "\r\nen\r\nB\r\nB\r\nS\r\n5\r\n2\r\nN\r\n");
    DropRead read = ReadBoth(kEveryDropFile, dir.PathOf(""), std::nullopt);
    ASSERT_TRUE(read.bbsdev) << read.failure << " " << read.hint;
    platform::LineOptions options;
    // What the command line chose, which the file must leave alone.
    options.charset = platform::Charset::kAuto;
    // The charset is still the file's when the line is the command line's: this row ends with kTcp
    // and kUtf8.
    if (c.lineGiven) options.kind = platform::LineKind::kTcp;
    TakeDropLine(read, options, c.lineGiven, c.charsetGiven);
    // The file was read, as the check above shows, yet a failure can stand here once the line has
    // been taken. Code that calls TakeDropLine has to look at read.failure again afterwards.
    EXPECT_EQ(!read.failure.empty(), c.refused) << read.hint;
    if (c.refused) {
      EXPECT_EQ(read.failure, "Cannot Read BBSDEV.DRP");
      EXPECT_NE(read.hint.find("line 12 names the character set " + c.charset), std::string::npos)
          << read.hint;
      continue;
    }
    EXPECT_EQ(options.charset, c.expected);
    EXPECT_EQ(options.kind, c.lineGiven ? platform::LineKind::kTcp : platform::LineKind::kStdio);
  }
}

// A line the command line names has a caller on it, so a local file is
// taken as that caller's, at its speed; standard input named is looked at as
// without the option.
TEST_F(DropFiles, ALocalFileOnALineTheCommandLineNamesIsThatCallersSession) {
  using Kind = platform::DescriptorKind;
  struct Case {
    const char* what;
    platform::LineKind given;
    Kind input;
    std::int32_t speed;
  };
  // The first two rows have a terminal on standard input and still expect 38400, so what
  // descriptor 0 is does not matter once another line is named. Only when standard input itself is
  // named does its kind decide: a socket has a caller, a terminal stays local.
  const std::vector<Case> cases = {
      {"a TCP port to connect back to", platform::LineKind::kTcp, Kind::kTerminal, 38400},
      {"a descriptor", platform::LineKind::kDescriptor, Kind::kTerminal, 38400},
      {"standard input, a socket", platform::LineKind::kStdio, Kind::kSocket, 38400},
      {"standard input, a terminal", platform::LineKind::kStdio, Kind::kTerminal, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system.descriptors = {{0, c.input}};
    fixture::TempDir dir;
    dir.Write("DOOR32.SYS", "0\r\n0\r\n38400\r\nBBS\r\n1\r\nJane\r\n\r\n10\r\n20\r\n1\r\n");
    DropRead read = ReadBoth(kEveryDropFile, dir.PathOf(""), std::nullopt);
    ASSERT_TRUE(read.door32) << read.failure;
    platform::LineOptions options;
    options.kind = c.given;
    // True even in the kStdio rows, where the kind alone would not show that the command line had
    // named the line.
    TakeDropLine(read, options, true, false);
    EXPECT_EQ(options.kind, c.given) << "the command line's line stays";
    EXPECT_FALSE(options.telnet);
    DoorChoices choices;
    TakeDropFiles(read, choices);
    EXPECT_EQ(DoorState.BaudRate, c.speed);
    // A note is expected just where the local file was turned into a caller's session, so the
    // sysop learns that the file's type was not followed.
    EXPECT_EQ(read.note.empty(), c.speed == 0) << read.note;
  }
}

}  // namespace
