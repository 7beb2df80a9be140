// A door on the kit that uses its text tools, run as a BBS runs it: on a
// socket and on a telnet connection, with each drop file, for callers of
// each charset and emulation.

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

constexpr int kHandle = 7;
const std::string kPressAKey = "Press a key: ";
const std::string kMore = "More (Y/n/c)? ";

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Lines 1 to 11: comm type, handle, speed, BBS, record, name, alias,
// security, minutes, emulation, node.
std::string Door32(int commType, const std::string& handle, int emulation) {
  return std::to_string(commType) + "\r\n" + handle +
         "\r\n38400\r\nTest BBS\r\n12\r\nJane Caller\r\n\r\n100\r\n45\r\n" +
         std::to_string(emulation) + "\r\n4\r\n";
}

// All 52 lines, as a BBS writes them.
std::string DoorSys(const std::string& screen) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = "3";
  lines[9] = "JANE CALLER";
  lines[10] = "Springfield";
  lines[17] = "2700";
  lines[18] = "45";
  lines[19] = screen;
  lines[35] = "Janey";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Dorinfo(const std::string& firstName) {
  return "TEST BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n" + firstName +
         "\r\nCALLER\r\nTOWN\r\n1\r\n100\r\n30\r\n";
}

program_run::Launch ToolsDoor(const fixture::TempDir& dir, std::vector<std::string> arguments) {
  program_run::Launch launch;
  launch.program = KIT_TOOLS_DOOR_BINARY;
  arguments.push_back("--log=none");
  arguments.push_back("--watch-dir=" + dir.PathOf("watch"));
  launch.arguments = std::move(arguments);
  launch.directory = dir.path();
  return launch;
}

// The caller presses Enter at the last prompt, and answers each pause with
// the keys given.
program_run::Conversation Caller(const std::string& atPause = "\r") {
  program_run::Conversation talk;
  talk.prompts = {kMore, kPressAKey};
  talk.atPrompt = [atPause](int, const std::string& prompt, program_run::Process& door) {
    door.Send(prompt == kMore ? atPause : "\r");
    return program_run::Reply::kNothing;
  };
  return talk;
}

// The telnet line a BBS hands over in DOOR32.SYS.
program_run::Launch OnTelnet(program_run::Launch launch) {
  launch.lineDescriptor = kHandle;
  return launch;
}

TEST(KitTools, EachDropFileBringsTheCallerItNames) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> options;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"DOOR.SYS",
       {{"DOOR.SYS", DoorSys("GR")}, {"DORINFO1.DEF", Dorinfo("OTHER")}},
       {},
       "Caller: JANE CALLER on node 3, 00:45:00 left"},
      {"DORINFOn.DEF for the node given",
       {{"DORINFO1.DEF", Dorinfo("ONE")}, {"DORINFO2.DEF", Dorinfo("TWO")}},
       {"--node=2"},
       "Caller: Two Caller on node 2, 00:30:00 left"},
      {"DORINFO1.DEF when the node has none",
       {{"DORINFO1.DEF", Dorinfo("ONE")}},
       {"--node=2"},
       "Caller: One Caller on node 2, 00:30:00 left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.Write("node1/" + name, bytes);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.begin(), "node1");
    program_run::Outcome run = program_run::Run(ToolsDoor(dir, arguments), Caller());
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_TRUE(Contains(run.callerBytes, c.says)) << run.callerBytes;
  }
}

TEST(KitTools, Utf8SourceTextReachesEachCallerInItsCharset) {
  struct Case {
    const char* what;
    bool telnet;
    std::string charset;
    std::string text;
    std::string colours;
  };
  const std::vector<Case> cases = {
      {"code page 437 on a socket", false, "cp437", "Source: Caf\x82 \xC4 \xB3 \xAB \"ok\"\r\n",
       "\x1B[1;33;40mGelb \x1B[1;36;40mT\x81rkis\x1B[0;40m\r\n"},
      {"UTF-8 on a socket", false, "utf8", "Source: Café ─ │ ½ \"ok\"\r\n",
       "\x1B[1;33;40mGelb \x1B[1;36;40mTürkis\x1B[0;40m\r\n"},
      {"code page 437 on telnet", true, "cp437", "Source: Caf\x82 \xC4 \xB3 \xAB \"ok\"\r\n",
       "\x1B[1;33;40mGelb \x1B[1;36;40mT\x81rkis\x1B[0;40m\r\n"},
      {"UTF-8 on telnet", true, "utf8", "Source: Café ─ │ ½ \"ok\"\r\n",
       "\x1B[1;33;40mGelb \x1B[1;36;40mTürkis\x1B[0;40m\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("node1/DOOR32.SYS",
              c.telnet ? Door32(2, std::to_string(kHandle), 1) : Door32(0, "0", 1));
    program_run::Launch launch = ToolsDoor(dir, {"node1", "--charset=" + c.charset});
    if (c.telnet) {
      launch = OnTelnet(launch);
    } else {
      launch.arguments.push_back("--speed=38400");
    }
    program_run::Outcome run = program_run::Run(launch, Caller());
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_EQ(Contains(run.callerBytes, "\xff\xfb\x01"), c.telnet) << run.callerBytes;
    EXPECT_TRUE(Contains(run.callerBytes, c.text)) << run.callerBytes;
    EXPECT_TRUE(Contains(run.callerBytes, c.colours)) << run.callerBytes;
  }
}

TEST(KitTools, SendsTheDisplayFileOfTheCallersEmulation) {
  const std::string ansi = "\x1B[2J\x1B[1;31mANSI art \xDA\xC4\xBF\x1B[0m\r\n";
  const std::string avatar = std::string("\x0C\x16\x01\x0C") + "AVATAR art\r\n";
  const std::string plain = "Plain art\r\n";
  // The clear screen goes home too, as the PC's did.
  const std::string ansiSent = "\x1B[2J\x1B[H" + ansi.substr(4);
  struct Case {
    const char* what;
    std::string dropName;
    std::string drop;
    bool telnet;
    std::string charset;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"ANSI from DOOR32.SYS on telnet", "DOOR32.SYS", Door32(2, std::to_string(kHandle), 1), true,
       "cp437", ansiSent},
      {"AVATAR from DOOR32.SYS on telnet", "DOOR32.SYS", Door32(2, std::to_string(kHandle), 2),
       true, "cp437", avatar},
      {"plain text from DOOR32.SYS on telnet", "DOOR32.SYS", Door32(2, std::to_string(kHandle), 0),
       true, "cp437", plain},
      {"ANSI from DOOR.SYS on a socket", "DOOR.SYS", DoorSys("GR"), false, "cp437", ansiSent},
      {"plain text from DOOR.SYS on a socket", "DOOR.SYS", DoorSys("NG"), false, "cp437", plain},
      {"ANSI to a UTF-8 caller, converted like all else", "DOOR.SYS", DoorSys("GR"), false, "utf8",
       "\x1B[2J\x1B[H\x1B[1;31mANSI art ┌─┐\x1B[0m\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("node1/" + c.dropName, c.drop);
    dir.Write("art/menu.ans", ansi + "\x1A" + "SAUCE00 never shown");
    dir.Write("art/menu.avt", avatar);
    dir.Write("art/menu.asc", plain);
    program_run::Launch launch = ToolsDoor(dir, {"node1", "art/MENU", "--charset=" + c.charset});
    if (c.telnet) launch = OnTelnet(launch);
    program_run::Outcome run = program_run::Run(launch, Caller());
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_TRUE(Contains(run.callerBytes, c.sent + "[shown]")) << run.callerBytes;
    EXPECT_FALSE(Contains(run.callerBytes, "SAUCE")) << run.callerBytes;
    for (const std::string* other : {&ansiSent, &avatar, &plain}) {
      if (*other != c.sent && c.charset == "cp437") {
        EXPECT_FALSE(Contains(run.callerBytes, *other)) << run.callerBytes;
      }
    }
  }
}

TEST(KitTools, PausesEveryScreenAndTheCallersNStopsTheFile) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR.SYS", DoorSys("NG"));
  std::string lines;
  for (int i = 1; i <= 10; ++i) lines += "L" + std::to_string(i) + "\r\n";
  dir.Write("LONG.ASC", lines);
  program_run::Outcome run =
      program_run::Run(ToolsDoor(dir, {"node1", "LONG", "pause"}), Caller("n"));
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.Status(), 0) << run.localScreen;
  EXPECT_TRUE(Contains(run.callerBytes, "L3\r\n" + kMore + "\r              \r[stopped]\r\n"))
      << run.callerBytes;
  EXPECT_FALSE(Contains(run.callerBytes, "L4")) << run.callerBytes;
  EXPECT_EQ(run.prompts, 2);
}

TEST(KitTools, Door32SysHandleMinusOneTakesTheCallerOnStandardInputAndOutputAndSaysSo) {
  const std::string taken =
      "DOOR32.SYS line 2 gives comm handle -1, no descriptor: the caller is taken on standard "
      "input and output";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool telnet;
    std::string note;
  };
  const std::vector<Case> cases = {
      // The BBS spoke telnet itself: none is spoken on standard input and output.
      {"plain bytes, and the sysop is told of --telnet",
       {},
       false,
       taken + " (add --telnet if that is the raw telnet connection)"},
      {"--telnet given: the note says what the line is taken as",
       {"--telnet"},
       true,
       taken + ", as a raw telnet connection (--telnet)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("node1/DOOR32.SYS", Door32(2, "-1", 1));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.begin(), "node1");
    program_run::Outcome run = program_run::Run(ToolsDoor(dir, arguments), Caller());
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_TRUE(Contains(run.callerBytes, "Caller: Jane Caller on node 4, 00:45:00 left"))
        << run.callerBytes;
    EXPECT_EQ(Contains(run.callerBytes, "\xff\xfb\x01"), c.telnet) << run.callerBytes;
    EXPECT_TRUE(Contains(run.localScreen, c.note + "\n")) << run.localScreen;
    EXPECT_EQ(Contains(run.localScreen, "add --telnet"), !c.telnet) << run.localScreen;
  }
}

// The drop file's line `number` (from 1) given as `text`; its lines end in CR LF.
std::string WithLine(const std::string& file, std::size_t number, const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < file.size();) {
    const std::size_t end = file.find("\r\n", start);
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  lines.at(number - 1) = text;
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

// A time left at the far end of what each file can say, read as the door
// starts, ends the call on the time limit at the door's first wait: as a
// caller with a few seconds below zero would be, whoever built the door.
TEST(KitTools, TimeLeftFarBelowZeroInEachDropFileEndsOnTheTimeLimit) {
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    std::string read;  // the time left as the door's first line shows it
  };
  const std::string noSeconds = WithLine(DoorSys("GR"), 18, "");
  const std::vector<Case> cases = {
      {"DORINFO1.DEF minutes that wrap below zero", "DORINFO1.DEF",
       WithLine(Dorinfo("ONE"), 12, "35791395"), "-596523:13:16"},
      {"DOOR.SYS seconds at the least 32-bit number", "DOOR.SYS",
       WithLine(DoorSys("GR"), 18, "-2147483648"), "-596523:14:07"},
      {"DOOR.SYS seconds a minute above it", "DOOR.SYS", WithLine(DoorSys("GR"), 18, "-2147483590"),
       "-596523:13:10"},
      {"DOOR.SYS minutes past any number", "DOOR.SYS", WithLine(noSeconds, 19, "-99999999999"),
       "-596523:14:00"},
      {"DOOR32.SYS one minute below zero", "DOOR32.SYS", WithLine(Door32(2, "-1", 1), 9, "-1"),
       "-00:01:00"},
      {"DOOR32.SYS minutes past any number", "DOOR32.SYS",
       WithLine(Door32(2, "-1", 1), 9, "-99999999999"), "-596523:14:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("node1/" + c.name, c.bytes);
    program_run::Conversation nobody;
    nobody.prompts = {};
    program_run::Outcome run = program_run::Run(ToolsDoor(dir, {"node1"}), nobody);
    ASSERT_EQ(run.setupError, "");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_TRUE(Contains(run.callerBytes, ", " + c.read + " left\r\n")) << run.callerBytes;
    const std::size_t prompt = run.callerBytes.find(kPressAKey);
    ASSERT_NE(prompt, std::string::npos) << run.callerBytes;
    const std::string end = run.callerBytes.substr(prompt + kPressAKey.size());
    // The time left, still far below zero, then the message.
    EXPECT_TRUE(Contains(end, "-596523:1") || Contains(end, "-00:01:0")) << end;
    EXPECT_TRUE(Contains(end, "\r\n\r\n* Daily time limit has been exceeded!\r\n")) << end;
    EXPECT_TRUE(Contains(run.localScreen, "* Daily time limit has been exceeded!"))
        << run.localScreen;
    // A door that ended as designed takes its place among the watched away.
    EXPECT_TRUE(std::filesystem::is_empty(dir.PathOf("watch"))) << dir.PathOf("watch");
  }
}

}  // namespace
