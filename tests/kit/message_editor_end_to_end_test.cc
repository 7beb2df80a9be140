// The message editor as a caller meets it in a door run as a BBS runs it: on
// a socket and on a telnet connection, in each emulation and charset, with
// the keys a terminal sends.

#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/vterm_screen.h"

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
constexpr int kHandle = 7;
const std::string kUp = "\x1b[A";
const std::string kHome = "\x1b[H";
const std::string kSave = "\x1A";
const std::string kAbort = "\x18";
const std::string kDeleteLine = "\x19";

// Lines 1 to 11 of DOOR32.SYS: comm type, handle, speed, BBS, record, name,
// alias, security, minutes, emulation, node.
std::string Door32(bool telnet, int emulation) {
  return std::string(telnet ? "2\r\n" + std::to_string(kHandle) : "0\r\n0") +
         "\r\n38400\r\nTest BBS\r\n12\r\nJane Caller\r\n\r\n100\r\n45\r\n" +
         std::to_string(emulation) + "\r\n1\r\n";
}

// What the caller's keyboard sends for the keys: a telnet client sends
// Enter as CR NUL.
std::string Keys(const std::string& keys, bool telnet) {
  if (!telnet) return keys;
  std::string sent;
  for (char c : keys) {
    sent.push_back(c);
    if (c == '\r') sent.push_back('\0');
  }
  return sent;
}

struct Case {
  const char* what;
  bool telnet;
  int emulation;  // DOOR32.SYS's: 0 plain text, 1 ANSI, 2 AVATAR
  std::string charset;
  std::string keys;
  std::string got;  // what the door shows it got, after the editor
};

std::vector<Case> Cases() {
  const std::string quote = "[> Is anyone there?]\r\n";
  const std::string wrapped = "Hello there, this is a longer reply";
  const std::string wrappedGot = quote + "[Hello there, this is a longer]\r\n[reply]\r\n";
  return {
      {"typing wraps on a socket", false, 1, "cp437", wrapped + kSave, "saved\r\n" + wrappedGot},
      {"typing wraps over telnet", true, 1, "cp437", wrapped + kSave, "saved\r\n" + wrappedGot},
      {"cursor keys and ctrl+y on a socket", false, 1, "cp437",
       "yes" + kUp + kDeleteLine + kHome + "oh " + kSave, "saved\r\n[oh yes]\r\n"},
      {"cursor keys and ctrl+y over telnet", true, 1, "cp437",
       "yes" + kUp + kDeleteLine + kHome + "oh " + kSave, "saved\r\n[oh yes]\r\n"},
      {"abort over telnet", true, 1, "cp437", "gone" + kAbort, "aborted\r\n"},
      {"AVATAR on a socket", false, 2, "cp437", "x\rz" + kUp + "y" + kSave,
       "saved\r\n" + quote + "[xy]\r\n[z]\r\n"},
      {"a UTF-8 caller over telnet", true, 1, "utf8", "Caf\xC3\xA9" + kSave,
       "saved\r\n" + quote + "[Caf\xC3\xA9]\r\n"},
      {"plain text line by line on a socket", false, 0, "cp437", "first\rsecond\r/D 3\r/S\r",
       "saved\r\n" + quote + "[first]\r\n"},
      {"plain text line by line over telnet", true, 0, "cp437", wrapped + "\r/S\r",
       "saved\r\n" + wrappedGot},
  };
}

void WriteUnderAQuote(bool telnet) {
  for (const Case& c : Cases()) {
    if (c.telnet != telnet) continue;
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("node1/DOOR32.SYS", Door32(c.telnet, c.emulation));
    program_run::Launch launch;
    launch.program = EDITOR_DOOR_BINARY;
    launch.arguments = {"node1", "--log=none", "--watch-dir=" + dir.PathOf("watch"),
                        "--charset=" + c.charset};
    if (c.telnet) {
      launch.lineDescriptor = kHandle;
    } else {
      launch.arguments.push_back("--speed=38400");
    }
    launch.directory = dir.path();
    program_run::Process door(launch);
    ASSERT_EQ(door.SetupError(), "");
    const std::string help = c.emulation == 0 ? "/L lists" : "Ctrl+Z save";
    ASSERT_TRUE(door.WaitForText(help, kGenerous)) << door.callerBytes << door.localScreen;
    door.Send(Keys(c.keys, c.telnet));
    ASSERT_TRUE(door.WaitForText("done", kGenerous)) << door.callerBytes;
    ASSERT_TRUE(door.Finish(kGenerous));
    EXPECT_EQ(door.Status(), 0) << door.localScreen;
    const std::size_t at = door.callerBytes.rfind(c.got);
    EXPECT_NE(at, std::string::npos) << door.callerBytes;
    if (at != std::string::npos) {
      EXPECT_EQ(door.callerBytes.substr(at + c.got.size(), 4), "done");
    }
    if (c.emulation != 1) {
      EXPECT_EQ(door.callerBytes.find("\x1b["), std::string::npos) << "no ANSI outside ANSI";
    }
  }
}

TEST(MessageEditorOnALine, CallerOnASocketWritesAMessageUnderAQuote) {
  WriteUnderAQuote(false);
}

TEST(MessageEditorOnALine, CallerOverTelnetWritesAMessageUnderAQuote) {
  WriteUnderAQuote(true);
}

// What the caller sees while writing: the help line on top, the quote and
// the text below it, wrapped as typed.
TEST(MessageEditorOnALine, CallersScreenShowsTheTextAsTheDoorHasIt) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(false, 1));
  program_run::Launch launch;
  launch.program = EDITOR_DOOR_BINARY;
  launch.arguments = {"node1", "--log=none", "--speed=38400", "--watch-dir=" + dir.PathOf("watch")};
  launch.directory = dir.path();
  program_run::Process door(launch);
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Ctrl+Z save", kGenerous)) << door.callerBytes;
  door.Send("one two three four five six seven");
  ASSERT_TRUE(door.WaitForText("seven", kGenerous)) << door.callerBytes;
  TerminalScreen screen;
  screen.Feed(door.callerBytes);
  EXPECT_EQ(screen.RowText(1).substr(0, 26), " Ctrl+Z save  Ctrl+X abort");
  EXPECT_EQ(screen.RowText(2), "> Is anyone there?");
  EXPECT_EQ(screen.RowText(3), "one two three four five six");
  EXPECT_EQ(screen.RowText(4), "seven");
  EXPECT_EQ(screen.CursorColumn(), 6);
  EXPECT_EQ(screen.CursorRow(), 4);
  door.Send(kSave);
  ASSERT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

// The example door's editor, picked from its menu over telnet.
TEST(MessageEditorOnALine, ExampleDoorKeepsTheCallersMessage) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(true, 1));
  program_run::Launch launch;
  launch.program = TOOLS_DOOR_BINARY;
  launch.arguments = {"node1", "--log=none", "--watch-dir=" + dir.PathOf("watch")};
  launch.lineDescriptor = kHandle;
  launch.directory = dir.path();
  program_run::Process door(launch);
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Your choice: ", kGenerous)) << door.callerBytes;
  door.Send("e");
  ASSERT_TRUE(door.WaitForText("Ctrl+Z save", kGenerous)) << door.callerBytes;
  door.Send(Keys("Thanks\rBye" + kSave, true));
  ASSERT_TRUE(door.WaitForText("Press a key: ", kGenerous)) << door.callerBytes;
  const std::string kept = "| > the help line at the top names the keys.\r\n| Thanks\r\n| Bye\r\n";
  EXPECT_NE(door.callerBytes.find("Your message, 4 lines:\r\n"), std::string::npos)
      << door.callerBytes;
  EXPECT_NE(door.callerBytes.find(kept), std::string::npos) << door.callerBytes;
  door.Send("xq");
  ASSERT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

}  // namespace
