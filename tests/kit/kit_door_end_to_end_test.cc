// The example door built on the kit, run as a BBS runs it: handed a socket in
// DOOR32.SYS, on a telnet connection with the inetutils client in a pane, and
// as a local session in a pane with the status bar and the sysop's keys.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/vterm_screen.h"

namespace {

// The descriptor the door finds the caller's socket on, as a BBS leaves it.
constexpr int kHandle = 7;
constexpr auto kGenerous = std::chrono::seconds(20);

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::string Door32(int commType, int handle, const std::string& name, int minutes,
                   const std::string& alias = "") {
  return std::to_string(commType) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nTest BBS\r\n12\r\n" + name + "\r\n" + alias + "\r\n100\r\n" +
         std::to_string(minutes) + "\r\n1\r\n4\r\n";
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int Bells(const std::string& bytes) {
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\x07'));
}

// The 52-line DOOR.SYS with the lines the kit reads filled in: the port, the
// speed, the node, the caller's name, the time left, ANSI and the alias.
std::string DoorSys(const std::string& name, int minutes, const std::string& alias, int node) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = std::to_string(node);
  lines[9] = name;
  lines[17] = std::to_string(minutes * 60);
  lines[18] = std::to_string(minutes);
  lines[19] = "GR";
  lines[35] = alias;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string kDorinfo =
    "TEST BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\nCALLER\r\nTOWN\r\n1\r\n"
    "100\r\n30\r\n";

// The door in the test's directory, the caller on its standard input and
// output.
program_run::Launch KitDoor(const fixture::TempDir& dir, std::vector<std::string> arguments) {
  program_run::Launch launch;
  launch.program = KIT_DOOR_BINARY;
  launch.arguments = std::move(arguments);
  launch.directory = dir.path();
  return launch;
}

// The door's three prompts: the handle, the question, the stars.
const std::string kHandlePrompt = "Your handle for the poll: ";
const std::string kQuestionPrompt = "(Y/n) ";
const std::string kStarsPrompt = "Stars: ";

// The caller types these keys at each prompt: the handle as it stands with
// Enter, the answer, and 3 stars unless told otherwise.
program_run::Conversation Answering(const std::string& answer, const std::string& handleKeys = "\r",
                                    const std::string& stars = "3") {
  program_run::Conversation talk;
  talk.prompts = {kHandlePrompt, kQuestionPrompt, kStarsPrompt};
  std::map<std::string, std::string> keys = {
      {kHandlePrompt, handleKeys}, {kQuestionPrompt, answer}, {kStarsPrompt, stars}};
  talk.atPrompt = [keys](int, const std::string& prompt, program_run::Process& door) {
    door.Send(keys.at(prompt));
    return program_run::Reply::kNothing;
  };
  return talk;
}

TEST(KitDoor, TakesTheCallersSocketFromDoor32SysAndSpeaksTelnetOnIt) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(2, kHandle, "Jane Caller", 42));
  program_run::Launch launch = KitDoor(dir, {"node1", "--watch-dir=" + dir.PathOf("watch")});
  launch.lineDescriptor = kHandle;
  // A stray key first: only Y or N answers.
  program_run::Outcome run = program_run::Run(launch, Answering("xn"));
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.Status(), 0) << run.localScreen;
  EXPECT_EQ(run.prompts, 3);
  // The door offers to echo and to suppress go-ahead, as a telnet server does.
  EXPECT_TRUE(run.callerBytes.starts_with("\xff\xfb\x01\xff\xfb\x03")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "Hello, Jane Caller!")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "You have 00:42:00 left")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "(Y/n) N\r\n")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "Sorry to hear that.")) << run.callerBytes;
}

// Bytes that are no keys hold up the answer behind them only as long as
// reading them takes, on the kit's line as on Brinvale's.
TEST(KitDoor, AnswerBehindAMebibyteOfNulsComesWithinASecond) {
  struct Case {
    const char* name;
    int commType;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"a socket", 1, {}},
      {"telnet and UTF-8", 2, {"--charset=utf8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TempDir dir;
    dir.Write("node1/DOOR32.SYS", Door32(c.commType, kHandle, "Jane Caller", 42));
    std::vector<std::string> arguments{"node1", "--watch-dir=" + dir.PathOf("watch")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    program_run::Launch launch = KitDoor(dir, arguments);
    launch.lineDescriptor = kHandle;
    program_run::Process door(launch);
    ASSERT_EQ(door.SetupError(), "");
    ASSERT_TRUE(door.WaitForText("Your handle for the poll: ", kGenerous)) << door.localScreen;
    door.SendWhileReading("\r");
    ASSERT_TRUE(door.WaitForText("(Y/n) ", kGenerous)) << door.localScreen;
    const auto sent = std::chrono::steady_clock::now();
    door.SendWhileReading(std::string(1024 * 1024, '\0') + "y");
    ASSERT_TRUE(door.WaitForText("Glad to hear it", kGenerous)) << door.localScreen;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_LT(seconds, 1.0) << "the answer behind the NULs came late";
    ASSERT_TRUE(door.WaitForText("Stars: ", kGenerous)) << door.localScreen;
    door.SendWhileReading("1");
    ASSERT_TRUE(door.Finish(kGenerous));
    EXPECT_EQ(door.Status(), 0) << door.localScreen;
  }
}

TEST(KitDoor, ReadsDorinfoWhenThereIsNoDoor32SysAndPassesTheDoorItsArguments) {
  fixture::TempDir dir;
  dir.Write("node1/DORINFO1.DEF", kDorinfo);
  program_run::Outcome run =
      program_run::Run(KitDoor(dir, {"node1", "first word", "--question=Tea?", "second",
                                     "--log=none", "--watch-dir=" + dir.PathOf("watch")}),
                       Answering("Y"));
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.Status(), 0) << run.localScreen;
  EXPECT_FALSE(Contains(run.callerBytes, "\xff\xfb")) << "no telnet without --telnet";
  EXPECT_TRUE(Contains(run.callerBytes, "Hello, Jane Caller!")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "00:30:00")) << run.callerBytes;
  // Every word after the drop path, each on a line of its own.
  EXPECT_TRUE(Contains(run.callerBytes, "The BBS passed: first word\r\nThe BBS passed: second\r\n"))
      << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "Tea? (Y/n) Y\r\n")) << run.callerBytes;
}

// A pty bridge (BinktermPHP, ANetBBS) writes comm type 2 with handle 0 and
// puts the caller on a pty: a tty is never a raw telnet connection, so the
// caller sees the door's screen and not one telnet byte before it.
TEST(KitDoor, Door32SysTelnetOnThePtyOfABridgeSendsNoTelnetByte) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(2, 0, "Jane Caller", 42));
  program_run::Launch launch =
      KitDoor(dir, {"node1", "--log=none", "--watch-dir=" + dir.PathOf("watch")});
  launch.line = program_run::Line::kTerminal;
  program_run::Outcome run = program_run::Run(launch, Answering("y", "\r",
                                                                "\xff"
                                                                "2"));
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.Status(), 0) << run.localScreen;
  EXPECT_EQ(run.prompts, 3);
  EXPECT_TRUE(run.callerBytes.starts_with("\x1b[2J\x1b[H")) << run.callerBytes;
  EXPECT_EQ(run.callerBytes.find('\xff'), std::string::npos) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "Hello, Jane Caller!")) << run.callerBytes;
  EXPECT_TRUE(Contains(run.localScreen, "a terminal: the caller is taken on it without telnet"))
      << run.localScreen;
}

// Each hand-over a BBS makes with each drop file, run as a user would: the
// caller on a socket as standard input and output unless told.
TEST(KitDoor, GreetsTheCallerOfEachDropFileAndHandOver) {
  const std::string bbsdev =
      "1.0\r\nstdio\r\n\r\nJ\xc3\xb6rg\r\n42\r\n80\r\n25\r\nY\r\nN\r\n\r\n\r\nUTF-8\r\n"
      "de\r\nTest 1.0\r\nTest BBS\r\nSam\r\n50\r\n3\r\nN\r\n";
  const std::string chain =
      "27\r\nCHAINY\r\nChain Caller\r\n\r\n25\r\nM\r\n100\r\n10/14/26\r\n100\r\n40\r\n"
      "255\r\n0\r\n0\r\n1\r\n1\r\n1500.00\r\nG\\\r\nD\\\r\nL.LOG\r\nBBS.LOG\r\n19200\r\n";
  const std::string doorSys =
      "COM1:\r\n19200\r\n8\r\n6\r\n19200\r\nY\r\nN\r\nY\r\nY\r\nDoor Sys\r\nTown\r\n1\r\n2\r\n"
      "PW\r\n10\r\n3\r\n01/01/26\r\n600\r\n10\r\nGR\r\n";
  const std::string bbsdevSocket =
      "1.0\r\nsocket\r\n7\r\nJ\xc3\xb6rg\r\n42\r\n80\r\n25\r\nY\r\nN\r\n\r\n\r\nIBM437\r\n"
      "de\r\nTest 1.0\r\nTest BBS\r\nSam\r\n50\r\n3\r\nN\r\n";
  struct Case {
    std::string what;
    std::map<std::string, std::string> files;
    std::string dropPath;
    std::vector<std::string> environment;
    std::string greeting;
    std::string timeLeft;
    std::string alsoSent;  // besides the greeting, or empty
    program_run::Line line = program_run::Line::kSocket;
    std::optional<int> lineDescriptor = std::nullopt;  // the caller's socket there instead
  };
  const std::vector<Case> cases = {
      {"DOOR32.SYS 0/0 with the caller on a socket, as ENiGMA writes it for stdio doors",
       {{"node1/DOOR32.SYS", Door32(0, 0, "Jane Caller", 42)}},
       "node1",
       {},
       "Hello, Jane Caller!",
       "00:42:00",
       ""},
      {"DOOR32.SYS 0/0 with the caller on two pipes",
       {{"node1/DOOR32.SYS", Door32(0, 0, "Jane Caller", 42)}},
       "node1",
       {},
       "Hello, Jane Caller!",
       "00:42:00",
       "",
       program_run::Line::kPipes},
      {"CHAIN.TXT alone",
       {{"node1/CHAIN.TXT", chain}},
       "node1",
       {},
       "Hello, Chain Caller!",
       "00:25:00",
       ""},
      {"a drop path naming DOOR.SYS itself, beside DORINFO1.DEF",
       {{"node1/DOOR.SYS", doorSys}, {"node1/DORINFO1.DEF", kDorinfo}},
       "node1/DOOR.SYS",
       {},
       "Hello, Door Sys!",
       "00:10:00",
       ""},
      // The box drawing of the news file arrives in UTF-8, as line 12 says.
      {"BBSDEV.DRP through BBSDEV_DRP, stdio and UTF-8",
       {{"drop/BBSDEV.DRP", bbsdev}, {"node1/DORINFO1.DEF", kDorinfo}},
       "node1",
       {"BBSDEV_DRP=DROP/drop/BBSDEV.DRP"},
       "Hello, J\xc3\xb6rg!",
       "16:39:59",
       "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"},
      {"BBSDEV.DRP in the drop directory, its socket on descriptor 7, code page 437",
       {{"node1/BBSDEV.DRP", bbsdevSocket}},
       "node1",
       {},
       "Hello, J\x94rg!",
       "16:39:59",
       "\xda\xc4\xbf",
       program_run::Line::kSocket,
       7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.MakeDirectory("node1");
    for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
    dir.Write("NEWS.ASC", "\xda\xc4\xbf news\r\n");
    program_run::Launch launch =
        KitDoor(dir, {c.dropPath, "--log=none", "--watch-dir=" + dir.PathOf("watch")});
    launch.line = c.line;
    launch.lineDescriptor = c.lineDescriptor;
    for (std::string variable : c.environment) {
      variable.replace(variable.find("DROP"), 4, dir.path().string());
      launch.environment.push_back(variable);
    }
    program_run::Outcome run = program_run::Run(launch, Answering("y"));
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_EQ(run.prompts, 3) << run.localScreen;
    EXPECT_TRUE(Contains(run.callerBytes, c.greeting)) << run.callerBytes;
    EXPECT_TRUE(Contains(run.callerBytes, "You have " + c.timeLeft + " left")) << run.callerBytes;
    EXPECT_FALSE(Contains(run.callerBytes, "\xff\xfb")) << "no telnet on these lines";
    if (!c.alsoSent.empty()) {
      EXPECT_TRUE(Contains(run.callerBytes, c.alsoSent)) << run.callerBytes;
    }
  }
}

// Authors copy the example, so it takes each drop file a BBS may write.
TEST(KitDoor, ReadsEveryDropFileTheKitReads) {
  struct Case {
    std::string file;
    std::string text;
    std::vector<std::string> options;
    std::string greeting;
    std::string timeLeft;
    std::string handle;  // the field's text at the first prompt
    std::string logged;  // the node and the caller in the door's log line
  };
  const std::vector<Case> cases = {
      {"DOOR.SYS",
       DoorSys("Dana Door", 25, "Dee", 3),
       {},
       "Hello, Dana Door!",
       "00:25:00",
       "Dee",
       "node 3: Dana Door: Kit Door: opened"},
      {"DORINFO2.DEF",
       kDorinfo,
       {"--node=2"},
       "Hello, Jane Caller!",
       "00:30:00",
       "Jane Caller",
       "node 2: Jane Caller: Kit Door: opened"},
      {"DOOR32.SYS",
       Door32(0, 0, "Sam Sysop", 42, "Sammy"),
       {"--speed=2400"},
       "Hello, Sam Sysop!",
       "00:42:00",
       "Sammy",
       "Sam Sysop: Kit Door: opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fixture::TempDir dir;
    dir.Write("node1/" + c.file, c.text);
    std::vector<std::string> arguments{"node1", "--log=" + dir.PathOf("door.log"),
                                       "--watch-dir=" + dir.PathOf("watch")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    program_run::Outcome run = program_run::Run(KitDoor(dir, arguments), Answering("y"));
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_TRUE(Contains(run.callerBytes, c.greeting)) << run.callerBytes << run.localScreen;
    EXPECT_TRUE(Contains(run.callerBytes, "You have " + c.timeLeft + " left")) << run.callerBytes;
    EXPECT_TRUE(Contains(run.callerBytes, kHandlePrompt + c.handle)) << run.callerBytes;
    EXPECT_TRUE(Contains(run.callerBytes, "Glad to hear it.")) << run.callerBytes;
    const std::string log = FileText(dir.PathOf("door.log"));
    EXPECT_TRUE(Contains(log, c.logged)) << log;
  }
}

TEST(KitDoor, RefusesToStartAndSaysWhy) {
  struct Case {
    std::string what;
    std::string door32;  // empty: none written
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;  // on standard error
  };
  const std::vector<Case> cases = {
      {"no drop path", "", {}, 1, "You must specify a Drop Path"},
      {"no drop file",
       "",
       {"node1"},
       1,
       "Cannot Find BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, CHAIN.TXT or DORINFO1.DEF"},
      {"a bad comm type", Door32(5, kHandle, "Jane", 10), {"node1"}, 1, "line 1, the comm type"},
      {"a comm handle past any descriptor",
       "2\r\n99999999999\r\n38400\r\nTest BBS\r\n12\r\nJane\r\n\r\n100\r\n10\r\n1\r\n4\r\n",
       {"node1"},
       1,
       "DOOR32.SYS: line 2, the comm handle"},
      {"a bad option",
       "",
       {"node1", "--node=0"},
       1,
       "kit-door: --node=0: the node must be a number from 1 to 255\nTry 'kit-door --help'."},
      {"an option of no door", "", {"--keys"}, 1, "unknown option --keys"},
      {"the door's own option without its text", "", {"--question"}, 1, "--question needs a text"},
      {"the door's own option mistyped",
       "",
       {"node1", "--questoin=Tea?"},
       1,
       "kit-door: unknown option --questoin; did you mean --question?\n"},
      {"the door's own option with a blank for '='",
       "",
       {"--question", "Tea?", "node1"},
       1,
       "kit-door: --question needs a text, as in --question=X; write --question='Tea?', with '=' "
       "and no blank\n"},
      {"the kit's option with a blank for '='",
       "",
       {"--node", "2", "node1"},
       1,
       "kit-door: --node needs a value, as in --node=...; write --node=2, with '=' and no blank\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.MakeDirectory("node1");
    if (!c.door32.empty()) dir.Write("node1/DOOR32.SYS", c.door32);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--log=none");
    program_run::Outcome run = program_run::Run(KitDoor(dir, arguments), Answering("y"));
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), c.exitCode) << run.localScreen;
    EXPECT_TRUE(Contains(run.localScreen, c.says))
        << "[" << run.localScreen << "] caller [" << run.callerBytes << "]";
    EXPECT_EQ(run.callerBytes, "") << "the caller must see none of it";
  }
}

// The handle DOOR32.SYS names is looked at before the door opens its log,
// which would otherwise take that number and be read as the caller's keys.
TEST(KitDoor, HandleThatIsNotOpenIsRefusedWhateverTheLogOpens) {
  for (bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "with --log" : "without");
    fixture::TempDir dir;
    dir.Write("node1/DOOR32.SYS", Door32(2, 3, "Jane Caller", 42));
    const std::string log = dir.PathOf("door.log");
    std::vector<std::string> arguments{"node1", "--watch-dir=" + dir.PathOf("watch")};
    arguments.push_back(logged ? "--log=" + log : "--log=none");
    program_run::Launch launch = KitDoor(dir, arguments);
    launch.prepareChild = [] { return ::close(3) == 0 || errno == EBADF; };
    program_run::Outcome run = program_run::Run(launch, Answering("y"));
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 1) << run.localScreen;
    EXPECT_TRUE(Contains(run.localScreen, "--line=fd:3: descriptor 3 is not open"))
        << run.localScreen;
    EXPECT_EQ(run.callerBytes, "");
    if (logged) {
      std::ifstream in(log, std::ios::binary);
      const std::string written((std::istreambuf_iterator<char>(in)), {});
      EXPECT_FALSE(Contains(written, "\xff\xfb")) << "telnet offers went into the log";
      EXPECT_TRUE(Contains(written, "descriptor 3 is not open")) << written;
    }
  }
}

TEST(KitDoor, HelpAndVersionShowTheDoorsOwnTextBesideTheKits) {
  fixture::TempDir dir;
  program_run::Launch launch = KitDoor(dir, {"--help"});
  launch.line = program_run::Line::kPipe;
  program_run::Outcome help = program_run::Run(launch);
  EXPECT_EQ(help.Status(), 0) << help.localScreen;
  for (const char* text : {"Usage: kit-door [OPTIONS] DROPPATH", "A one-question poll",
                           "Each of the ARGUMENTS after the drop path is shown", "--question=TEXT",
                           "--news=NAME", "--line=fd:N", "--charset=auto", "--watch-dir=DIR",
                           "--dump-screen", "--log=none", "--version"}) {
    EXPECT_TRUE(Contains(help.callerBytes, text)) << text << "\n" << help.callerBytes;
  }
  launch.arguments = {"--version"};
  program_run::Outcome version = program_run::Run(launch);
  EXPECT_EQ(version.Status(), 0) << version.localScreen;
  EXPECT_EQ(version.callerBytes, "Kit Door 1.0\nBrinvale door kit 1.10\n");
}

TEST(KitDoor, LineInputEditsAnswerAndMenuOnTheCallersSocket) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(2, kHandle, "Jane Caller", 42, "Janie"));
  dir.Write("NEWS.ASC", "Today's news: the poll is open.\r\n\x1aSAUCE00 not for the caller");
  program_run::Launch launch = KitDoor(
      dir, {"node1", "--log=" + dir.PathOf("door.log"), "--watch-dir=" + dir.PathOf("watch")});
  launch.lineDescriptor = kHandle;
  // The handle starts as the alias: two backspaces (the 7Fh terminals send,
  // then ^H) and an e make it Jane; 25 more characters fill the field's 20
  // and ring once for the other 9, which come together. Enter takes the
  // default answer, and the stars
  // are typed ahead of their menu with it.
  program_run::Outcome run = program_run::Run(launch, Answering("\r2",
                                                                "\x7f\x08"
                                                                "e" +
                                                                    std::string(25, '!') + "\r",
                                                                ""));
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.Status(), 0) << run.localScreen;
  EXPECT_TRUE(Contains(run.callerBytes, "Today's news: the poll is open.\r\n")) << run.callerBytes;
  EXPECT_FALSE(Contains(run.callerBytes, "SAUCE")) << "a DOS text ends at Ctrl-Z";
  EXPECT_TRUE(Contains(run.callerBytes, kHandlePrompt + "Janie\b \b\b \be")) << run.callerBytes;
  EXPECT_EQ(Bells(run.callerBytes), 1) << run.callerBytes;
  EXPECT_TRUE(Contains(run.callerBytes, "(Y/n) Y\r\n")) << "Enter takes the default";
  EXPECT_FALSE(Contains(run.callerBytes, "How many stars?")) << "the menu was answered ahead";
  const std::string log = FileText(dir.PathOf("door.log"));
  const std::string handle = "Jane" + std::string(16, '!');
  EXPECT_TRUE(Contains(log, "Jane Caller: Kit Door: " + handle + " answered Y and gave 2 stars"))
      << log;
}

TEST(KitDoor, NewsNamedOutsideTheDoorsDirectoryIsNeverShown) {
  struct Case {
    const char* what;
    std::string news;  // the --news option's value; from the door's directory
    bool shown;
  };
  fixture::TempDir outside;
  outside.Write("SECRET.ASC", "the sysop's secret\r\n");
  const std::vector<Case> cases = {
      {"a name inside", "bulletins/NEWS", true},
      {"a step up", "../" + outside.path().filename().string() + "/SECRET", false},
      {"an absolute name", outside.PathOf("SECRET"), false},
      {"a link out", "bulletins/LINK", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    dir.Write("node1/DOOR32.SYS", Door32(2, kHandle, "Jane Caller", 42));
    dir.Write("bulletins/NEWS.ASC", "Today's news: the poll is open.\r\n");
    std::filesystem::create_symlink(outside.PathOf("SECRET.ASC"), dir.PathOf("bulletins/LINK.ASC"));
    // The step up climbs from the door's directory to the one beside it.
    ASSERT_EQ(dir.path().parent_path(), outside.path().parent_path());
    program_run::Launch launch =
        KitDoor(dir, {"node1", "--news=" + c.news, "--watch-dir=" + dir.PathOf("watch")});
    launch.lineDescriptor = kHandle;
    program_run::Outcome run = program_run::Run(launch, Answering("n"));
    ASSERT_EQ(run.setupError, "");
    EXPECT_EQ(run.Status(), 0) << run.localScreen;
    EXPECT_FALSE(Contains(run.callerBytes, "secret")) << run.callerBytes;
    EXPECT_EQ(Contains(run.callerBytes, "Today's news: the poll is open."), c.shown)
        << run.callerBytes;
    EXPECT_EQ(run.prompts, 3) << "the poll goes on without the news";
  }
}

std::string Parameters(int last) {
  std::string text;
  for (int i = 1; i <= last; ++i) text += (i > 1 ? ";" : "") + std::to_string(i);
  return text;
}

TEST(KitDoor, TheSysopsScreenShowsLongEscapeCodesInTheNewsAsTheCallersDoes) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(2, kHandle, "Jane Caller", 42));
  dir.Write("NEWS.ANS", "\x1B]0;The Poll BBS\x07\x1B[" + Parameters(1000) +
                            "mToday's news\x1B[0m\r\n\x1BPq#0;2;0;0;0#1!20~\x1B\\Tomorrow's too\r\n"
                            "\x1B]2;" +
                            std::string(5000, 't') + "\x1B[1;");
  program_run::Launch launch =
      KitDoor(dir, {"node1", "--dump-screen", "--watch-dir=" + dir.PathOf("watch")});
  launch.lineDescriptor = kHandle;
  program_run::Outcome run = program_run::Run(launch, Answering("n"));
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.Status(), 0) << run.localScreen;
  TerminalScreen caller;
  caller.Feed(run.callerBytes);
  const std::string callers = caller.Dump();
  // The file ends inside a sequence, which must not take the prompt's Y.
  for (const std::string& line :
       std::vector<std::string>{"Today's news", "Tomorrow's too", kHandlePrompt}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(Contains(callers, "\n" + line)) << callers;
    EXPECT_TRUE(Contains(run.localScreen, "\n" + line)) << run.localScreen;
  }
  for (const std::string junk : {"500;501", "Poll BBS", "#0;2", "ttt"}) {
    EXPECT_FALSE(Contains(callers, junk)) << callers;
    EXPECT_FALSE(Contains(run.localScreen, junk)) << run.localScreen;
  }
}

TEST(KitDoor, CallersCursorKeysEditTheLineInPlace) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(2, kHandle, "Jane Caller", 42, "Janie"));
  program_run::Launch launch = KitDoor(
      dir, {"node1", "--log=" + dir.PathOf("door.log"), "--watch-dir=" + dir.PathOf("watch")});
  launch.lineDescriptor = kHandle;
  // Janie: Home, Del, D: Danie; End, Left, Ins, l over the e: Danil.
  const std::string keys = "\x1b[H\x1b[3~D\x1b[F\x1b[D\x1b[2~l\r";
  program_run::Outcome run = program_run::Run(launch, Answering("y", keys));
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.Status(), 0) << run.localScreen;
  // The caller's screen shows what the door took, and no key came as a letter.
  TerminalScreen screen;
  screen.Feed(run.callerBytes);
  bool shown = false;
  for (int row = 1; row <= TerminalScreen::kRows; ++row) {
    shown = shown || screen.RowText(row) == kHandlePrompt + "Danil";
  }
  EXPECT_TRUE(shown) << screen.Dump();
  const std::string log = FileText(dir.PathOf("door.log"));
  EXPECT_TRUE(Contains(log, "Kit Door: Danil answered Y")) << log;
}

TEST(KitDoor, HookSetBeforeOpeningRunsAsTheDoorOpens) {
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(2, kHandle, "Jane Caller", 42));
  program_run::Launch launch = KitDoor(dir, {"node1", "--node=4", "--log=" + dir.PathOf("door.log"),
                                             "--watch-dir=" + dir.PathOf("watch")});
  launch.lineDescriptor = kHandle;
  program_run::Outcome run = program_run::Run(launch, Answering("n"));
  ASSERT_EQ(run.setupError, "");
  EXPECT_EQ(run.Status(), 0) << run.localScreen;
  const std::string log = FileText(dir.PathOf("door.log"));
  const std::size_t opened = log.find("node 4: Jane Caller: Kit Door: opened with 00:42:00 left");
  EXPECT_NE(opened, std::string::npos) << log;
  EXPECT_LT(opened, log.find("answered N")) << log;
}

TEST(KitDoor, AnswersACallerOnTheTelnetClient) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  if (!TmuxPane::TelnetAvailable()) {
    GTEST_SKIP() << "the telnet client is not installed";
  }
  fixture::TempDir dir;
  dir.Write("node1/DORINFO1.DEF", kDorinfo);
  program_run::Listener listener;
  ASSERT_TRUE(listener.Ready());
  TmuxPane tmux(dir.path().string(), TmuxPane::Shell{"TERM=xterm LANG=C.UTF-8"});
  tmux.Line("telnet 127.0.0.1 " + listener.Port());
  int connection = listener.Accept();
  ASSERT_GE(connection, 0) << tmux.Screen();
  // Started on the accepted connection, as inetd starts a door.
  program_run::Launch launch =
      KitDoor(dir, {"node1", "--telnet", "--charset=utf8", "--log=" + dir.PathOf("door.log"),
                    "--watch-dir=" + dir.PathOf("watch")});
  launch.line = program_run::Line::kGiven;
  launch.givenLine = connection;
  program_run::Process door(launch);
  ::close(connection);
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(tmux.WaitForText(kHandlePrompt)) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "Hello, Jane Caller!")) << tmux.Screen();
  // In character mode each key goes at once, without Enter; the client's
  // Backspace takes a character back.
  tmux.Type("Zed");
  tmux.Key("BSpace");
  tmux.Type("x");
  ASSERT_TRUE(tmux.WaitForText(kHandlePrompt + "Jane CallerZex")) << tmux.Screen();
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("(Y/n)")) << tmux.Screen();
  tmux.Type("y");
  ASSERT_TRUE(tmux.WaitForText("Glad to hear it.")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("Stars:")) << tmux.Screen();
  tmux.Type("1");
  EXPECT_TRUE(door.Finish(kGenerous)) << "the door did not end in time";
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
  EXPECT_TRUE(tmux.WaitForText("Connection closed")) << tmux.Screen();
  EXPECT_TRUE(
      Contains(FileText(dir.PathOf("door.log")), "Jane CallerZex answered Y and gave 1 stars"));
}

TEST(KitDoor, RunsALocalSessionOnTheSysopsTerminalWithTheStatusBar) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(0, 0, "Sam Sysop", 25, "Sammy"));
  TmuxPane tmux(dir.path().string(), TmuxPane::Shell{"TERM=xterm LANG=C.UTF-8"});
  tmux.Line(ShellQuoted(KIT_DOOR_BINARY) + " node1 --log=" + ShellQuoted(dir.PathOf("door.log")) +
            " --watch-dir=" + ShellQuoted(dir.PathOf("watch")) + "; echo exit-$?");
  ASSERT_TRUE(tmux.WaitForText(kHandlePrompt)) << tmux.Screen();
  std::vector<std::string> rows = tmux.Rows();
  ASSERT_GE(rows.size(), 25u) << tmux.Screen();
  EXPECT_TRUE(Contains(rows[0], "Hello, Sam Sysop!")) << tmux.Screen();
  // The status bar on the bottom row names the caller and a local session.
  EXPECT_TRUE(Contains(rows[24], "Sam Sysop")) << tmux.Screen();
  EXPECT_TRUE(Contains(rows[24], "Local")) << tmux.Screen();
  // The editing keys of the sysop's keyboard: Sammy, Home, Del, T, Ins, o,
  // End, Left, Backspace: Tomy.
  for (const char* key : {"Home", "DC"}) tmux.Key(key);
  tmux.Type("T");
  tmux.Key("IC");
  tmux.Type("o");
  for (const char* key : {"End", "Left", "BSpace"}) tmux.Key(key);
  ASSERT_TRUE(tmux.WaitForText(kHandlePrompt + "Tomy")) << tmux.Screen();
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("(Y/n)")) << tmux.Screen();
  tmux.Type("n");
  ASSERT_TRUE(tmux.WaitForText("Stars:")) << tmux.Screen();
  EXPECT_TRUE(Contains(FileText(dir.PathOf("door.log")), "Kit Door: opened with 00:25:00 left"));
  // The sysop's keys at the menu: F1 shows them on row 24, F2 gives five
  // minutes, F10 hangs up.
  tmux.Key("F1");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
    return Contains(screen,
                    "Sysop keys:  F1 this help  F2 +5 min  F3 -5 min  F4 chat  F10 hang up");
  })) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Rows()[23], "Sysop keys:")) << tmux.Screen();
  tmux.Key("F2");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
    // 25 minutes and 5, less the second or so that may have passed.
    return !Contains(screen, "Sysop keys:") &&
           (Contains(screen, "TL: 30:00") || Contains(screen, "TL: 29:5"));
  })) << tmux.Screen();
  tmux.Key("F10");
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "* The sysop has ended your call.")) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "exit-0")) << tmux.Screen();
  const std::string log = FileText(dir.PathOf("door.log"));
  EXPECT_TRUE(Contains(log, "sysop gave 5 minutes: 00:30:00 left") ||
              Contains(log, "sysop gave 5 minutes: 00:29:5"))
      << log;
  EXPECT_TRUE(Contains(log, "sysop hung up after")) << log;
  EXPECT_FALSE(Contains(log, "answered")) << "the door never got the stars";
}

// A kit door that reads whole key presses: each named key arrives as itself,
// with its modifiers, and never as the letter of its PC code.
std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

struct NamedKeyCase {
  std::string bytes;  // as the caller's terminal sends the key
  std::string shown;  // the door's line for it
};

const std::vector<NamedKeyCase> kNamedKeys = {
    {"\x1b[A", "key [Up] code 48"},
    {"H", "key [H] code 48"},
    {"\x1b[1;5C", "key [Ctrl+Right] code 74"},
    {"\x1bOP", "key [F1] code 3B"},
    {";", "key [;] code 3B"},
    {"\x1b[15;2~", "key [Shift+F5] code 58"},
    {"\x1bx", "key [Alt+x] code 2D"},
    {"\x1b[3~", "key [Del] code 53"},
    {"\x1b[1;2B", "key [Shift+Down] code 50"},
    {"\x1b[E", "key [Unknown] code 1B"},
    {"\x7f", "key [Backspace] code 7F"},
    {"\x08", "key [Backspace] code 08"},
};

TEST(KitDoor, ANamedKeyFromASocketCallerArrivesAsItselfNeverAsALetter) {
  fixture::TempDir dir;
  dir.Write("node1/DORINFO1.DEF", kDorinfo);
  program_run::Launch launch =
      KitDoor(dir, {"node1", "--log=none", "--watch-dir=" + dir.PathOf("watch")});
  launch.program = KEY_DOOR_BINARY;
  program_run::Process door(launch);
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("q ends.", kGenerous)) << door.callerBytes << door.localScreen;
  for (const NamedKeyCase& key : kNamedKeys) {
    SCOPED_TRACE(key.shown);
    door.Send(key.bytes);
    ASSERT_TRUE(door.WaitForText(key.shown, kGenerous)) << door.callerBytes;
  }
  door.Send("q");
  EXPECT_TRUE(door.Finish(kGenerous));
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
  EXPECT_EQ(Count(door.callerBytes, "key ["), kNamedKeys.size() + 1) << door.callerBytes;
  EXPECT_EQ(Count(door.callerBytes, "key [H]"), 1u) << "only the H typed: " << door.callerBytes;
}

// The same keys by tmux's names, from the telnet client and on the sysop's
// own keyboard in a local session.
const std::vector<std::pair<std::string, std::string>> kPaneKeys = {
    {"Up", "key [Up] code 48"},
    {"H", "key [H] code 48"},
    {"C-Right", "key [Ctrl+Right] code 74"},
    {"F1", "key [F1] code 3B"},
    {"S-F5", "key [Shift+F5] code 58"},
    {"M-x", "key [Alt+x] code 2D"},
    {"DC", "key [Del] code 53"},
    {"C-PPage", "key [Ctrl+PgUp] code 84"},
};

void PressNamedKeysInPane(const TmuxPane& tmux) {
  ASSERT_TRUE(tmux.WaitForText("q ends.")) << tmux.Screen();
  for (const auto& [name, shown] : kPaneKeys) {
    SCOPED_TRACE(name);
    tmux.Key(name);
    ASSERT_TRUE(tmux.WaitForText(shown)) << tmux.Screen();
  }
  tmux.Key("q");
  ASSERT_TRUE(tmux.WaitForText("key [q] code 71")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_EQ(Count(screen, "key ["), kPaneKeys.size() + 1) << screen;
  EXPECT_EQ(Count(screen, "key [H]"), 1u) << screen;
}

TEST(KitDoor, ANamedKeyFromTheTelnetClientArrivesAsItselfNeverAsALetter) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  if (!TmuxPane::TelnetAvailable()) {
    GTEST_SKIP() << "the telnet client is not installed";
  }
  fixture::TempDir dir;
  dir.Write("node1/DORINFO1.DEF", kDorinfo);
  program_run::Listener listener;
  ASSERT_TRUE(listener.Ready());
  TmuxPane tmux(dir.path().string(), TmuxPane::Shell{"TERM=xterm LANG=C.UTF-8"});
  tmux.Line("telnet 127.0.0.1 " + listener.Port());
  int connection = listener.Accept();
  ASSERT_GE(connection, 0) << tmux.Screen();
  program_run::Launch launch = KitDoor(dir, {"node1", "--telnet", "--charset=utf8", "--log=none",
                                             "--watch-dir=" + dir.PathOf("watch")});
  launch.program = KEY_DOOR_BINARY;
  launch.line = program_run::Line::kGiven;
  launch.givenLine = connection;
  program_run::Process door(launch);
  ::close(connection);
  ASSERT_EQ(door.SetupError(), "");
  PressNamedKeysInPane(tmux);
  EXPECT_TRUE(door.Finish(kGenerous)) << "the door did not end in time";
  EXPECT_EQ(door.Status(), 0) << door.localScreen;
}

TEST(KitDoor, ANamedKeyOnTheSysopsKeyboardArrivesAsItselfNeverAsALetter) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir dir;
  dir.Write("node1/DOOR32.SYS", Door32(0, 0, "Sam Sysop", 25));
  TmuxPane tmux(dir.path().string(), TmuxPane::Shell{"TERM=xterm LANG=C.UTF-8"});
  tmux.Line(ShellQuoted(KEY_DOOR_BINARY) +
            " node1 --log=none --watch-dir=" + ShellQuoted(dir.PathOf("watch")) + "; echo exit-$?");
  PressNamedKeysInPane(tmux);
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  EXPECT_TRUE(Contains(tmux.Screen(), "exit-0")) << tmux.Screen();
}

}  // namespace
