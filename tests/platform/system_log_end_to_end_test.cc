// The sysop's notes as a sysop meets them when the door's standard error is
// the caller's socket, as a BBS that passes the connection on 0, 1 and 2 does:
// the system log and a log file must still tell what happened. The door runs
// in a private mount namespace whose /dev/log is a datagram socket this test
// owns, so no line ever reaches the machine's own log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A private /dev whose entries lead to the real ones, with log leading to the
// test's socket instead. Everything is prepared before the program is
// started, so its child only makes system calls.
struct PrivateDev {
  std::string realDev;                                     // the real /dev, bound here
  std::vector<std::pair<std::string, std::string>> links;  // target, link
  std::vector<std::string> idMaps;                         // for a user namespace
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool WriteWhole(const char* path, const std::string& text) {
  int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  bool done = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(descriptor);
  return done;
}

// In the child: the namespace, then /dev as PrivateDev says. False when the
// system does not allow it.
bool EnterPrivateDev(const PrivateDev& dev) {
  const bool root = ::geteuid() == 0;
  if (::unshare(CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER)) != 0) return false;
  if (!root) {
    if (!WriteWhole("/proc/self/setgroups", "deny") ||
        !WriteWhole("/proc/self/uid_map", dev.idMaps[0]) ||
        !WriteWhole("/proc/self/gid_map", dev.idMaps[1])) {
      return false;
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount("/dev", dev.realDev.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
  if (::mount("none", "/dev", "tmpfs", 0, "mode=0755") != 0) return false;
  for (const auto& [target, link] : dev.links) {
    if (::symlink(target.c_str(), link.c_str()) != 0) return false;
  }
  return true;
}

struct DoorRun {
  int exitCode = -1;
  bool timedOut = false;
  double seconds = 0;
  std::string callerBytes;
  std::string standardError;        // only when it is not on the caller's socket
  std::vector<std::string> syslog;  // each datagram as received
};

struct DoorSetup {
  std::string program = BRINVALE_BINARY;
  std::vector<std::string> prompts;  // none: Brinvale's two
  std::vector<std::string> arguments;
  bool errorsOnLine = true;   // 0, 1 and 2 all the caller's socket
  bool stdinDevNull = false;  // standard input /dev/null, error a pipe
  bool answerPrompts = true;
  bool hangUpAtPrompt = false;
  int secondsBeforeHangUp = 0;  // the caller sits at the prompt that long first
  std::optional<int> signalAtPrompt;
  std::function<void()> beforeSignal;  // at the prompt, before the signal
  int secondsAllowed = 20;
};

class SystemLogSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    node.Write();
    receiverDir = node.dir.path() / "receiver";
    fs::create_directories(receiverDir / "dev");
    socketPath = (receiverDir / "log").string();
    receiver = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    dev.realDev = (receiverDir / "dev").string();
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev")) {
      std::string name = entry.path().filename().string();
      if (name == "log") continue;
      dev.links.emplace_back(dev.realDev + "/" + name, "/dev/" + name);
    }
    dev.links.emplace_back(socketPath, "/dev/log");
    dev.idMaps = {"0 " + std::to_string(::geteuid()) + " 1\n",
                  "0 " + std::to_string(::getegid()) + " 1\n"};
    // Whether this machine lets a test have a namespace of its own at all.
    program_run::Launch probe = InPrivateDev();
    probe.program = "true";
    probe.line = program_run::Line::kNone;
    if (program_run::Run(probe).Status() != 0) {
      GTEST_SKIP() << "no private mount namespace here (unshare is not permitted)";
    }
  }
  void TearDown() override {
    if (receiver >= 0) ::close(receiver);
  }

  DoorRun RunDoor(const DoorSetup& setup) {
    DoorRun run;
    program_run::Launch launch = InPrivateDev();
    launch.program = setup.program;
    launch.arguments = setup.arguments;
    launch.directory = node.dir.path();
    launch.errorsOnLine = setup.errorsOnLine && !setup.stdinDevNull;
    launch.inputFromNull = setup.stdinDevNull;
    program_run::Conversation talk;
    if (!setup.prompts.empty()) talk.prompts = setup.prompts;
    talk.secondsAllowed = setup.secondsAllowed;
    talk.atPrompt = [&](int, const std::string&, program_run::Process& door) {
      if (setup.signalAtPrompt) {
        if (setup.beforeSignal) setup.beforeSignal();
        door.Signal(*setup.signalAtPrompt);
        return program_run::Reply::kNothing;
      }
      if (setup.hangUpAtPrompt) {
        std::this_thread::sleep_for(std::chrono::seconds(setup.secondsBeforeHangUp));
        return program_run::Reply::kHangUp;
      }
      return setup.answerPrompts ? program_run::Reply::kEnter : program_run::Reply::kNothing;
    };
    const auto started = Clock::now();
    program_run::Outcome outcome = program_run::Run(launch, talk);
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(outcome.setupError, "");
    EXPECT_NE(outcome.exitCode, program_run::kNotPrepared) << "no private /dev";
    run.timedOut = outcome.timedOut;
    run.exitCode = outcome.exitCode;
    run.callerBytes = std::move(outcome.callerBytes);
    run.standardError = std::move(outcome.localScreen);
    char datagram[2048];
    ssize_t got;
    while ((got = ::recv(receiver, datagram, sizeof datagram, MSG_DONTWAIT)) > 0) {
      run.syslog.emplace_back(datagram, static_cast<std::size_t>(got));
    }
    return run;
  }

  // A launch that runs its program with the private /dev in place.
  program_run::Launch InPrivateDev() const {
    program_run::Launch launch;
    const PrivateDev* inChild = &dev;
    launch.prepareChild = [inChild] { return EnterPrivateDev(*inChild); };
    return launch;
  }

  // The text of each syslog datagram that came from the user facility under
  // this ident (the running door's command), after checking its header.
  static std::vector<std::string> BrinvaleLines(const DoorRun& run,
                                                const std::string& ident = "brinvale") {
    // The header's date, then the ident and the process number.
    static const std::regex kDatagram(R"(^<(\d+)>\S+\s+\d+\s+\S+\s+([^\[\s]+)\[(\d+)\]: (.*)$)");
    std::vector<std::string> lines;
    for (const std::string& datagram : run.syslog) {
      std::smatch match;
      if (!std::regex_match(datagram, match, kDatagram) || match[2] != ident) {
        ADD_FAILURE() << "not a syslog datagram from " << ident << ": " << datagram;
        continue;
      }
      EXPECT_EQ(std::stoi(match[1]) >> 3, 1) << "facility user: " << datagram;
      lines.push_back(match[4]);
    }
    return lines;
  }

  static bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }

  Node node;
  fs::path receiverDir;
  std::string socketPath;
  int receiver = -1;
  PrivateDev dev;
};

// Each start-up failure, with everything on the caller's socket: the caller
// gets nothing, and the log says what was looked for and what to do.
TEST_F(SystemLogSocket, StartUpFailuresOnTheCallersSocketAreInTheSystemLog) {
  struct Case {
    const char* name;
    void (*breakIt)(Node&);
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> logged;
  };
  const std::string here = node.dir.path().string();
  const std::vector<Case> cases = {
      {"no configuration",
       [](Node& n) { n.dir.Remove("BRINVALE.CFG"); },
       {"node1"},
       1,
       {"Cannot Find BRINVALE.CFG", "looked for " + here + "/BRINVALE.CFG",
        "brinvale-config init makes one"}},
      {"no drop file",
       [](Node& n) { n.dir.Remove("node1/DORINFO1.DEF"); },
       {"node1"},
       1,
       {"Cannot Find DORINFO1.DEF", "looked for " + here + "/node1/DORINFO1.DEF", "exit 1"}},
      {"a drive letter without a mapping",
       [](Node&) {},
       {"E:\\NODE1"},
       1,
       {"Cannot Find DORINFO1.DEF", "no --drive mapping for E:"}},
      {"no exit information",
       [](Node& n) { n.dir.Remove("node1/exitinfo.bbs"); },
       {"node1"},
       2,
       {"Cannot Find EXITINFO.BBS", "looked for " + here + "/node1/exitinfo.bbs", "exit 2"}},
      {"a BBS path without its backslash",
       [](Node& n) {
         n.config.bbsPath = "bbs";
         n.Write();
       },
       {"node1"},
       3,
       {"Cannot Find bbsLASTCALL.BBS", "BbsPath 'bbs' needs a trailing backslash", "exit 3"}},
      {"no caller log",
       [](Node& n) { n.dir.Remove("bbs/LASTCALL.BBS"); },
       {"node1"},
       3,
       {"Cannot Find bbs\\LASTCALL.BBS -- looked for " + here +
        "/bbs/lastcall.bbs in any letter case: there is no such file; that is where "
        "BRINVALE.CFG's BbsPath 'bbs\\' points (brinvale-config show shows it); exit 3"}},
      {"no caller log where a BBS path through another directory points",
       [](Node& n) {
         n.config.bbsPath = "node1/../bbs/";
         n.Write();
         n.dir.Remove("bbs/LASTCALL.BBS");
       },
       {"node1"},
       3,
       {"looked for " + here + "/bbs/lastcall.bbs in any letter case: there is no such file",
        "BRINVALE.CFG's BbsPath 'node1/../bbs/' points (brinvale-config show shows it)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case breaks a whole node, not what the case before left.
    node.config = StandardConfig();
    node.Write();
    c.breakIt(node);
    DoorSetup setup;
    setup.arguments = c.arguments;
    setup.arguments.push_back("--node=2");
    DoorRun run = RunDoor(setup);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.callerBytes, "") << "the caller must see none of it";
    std::vector<std::string> lines = BrinvaleLines(run);
    ASSERT_EQ(lines.size(), 1u) << Joined(lines);
    EXPECT_TRUE(lines[0].starts_with("node 2: ")) << lines[0];
    for (const std::string& text : c.logged) {
      EXPECT_NE(lines[0].find(text), std::string::npos) << text << " in " << lines[0];
    }
  }
}

// A read-only file counts as missing, as the check asks; what the sysop is
// told says so and how to give the access, not that the door writes, nor that
// a new configuration is wanted. A report says the same as a session.
TEST_F(SystemLogSocket, ReadOnlyFileIsReportedMissingWithHowToGiveTheAccessTheCheckNeeds) {
  struct Case {
    const char* file;  // in the node
    std::string linuxName;
    int exitCode;
    std::string banner;
  };
  const std::string here = node.dir.path().string();
  const std::vector<Case> cases = {
      {"BRINVALE.CFG", here + "/BRINVALE.CFG", 1, "Cannot Find BRINVALE.CFG"},
      {"node1/exitinfo.bbs", here + "/node1/exitinfo.bbs", 2, "Cannot Find EXITINFO.BBS"},
      {"bbs/LASTCALL.BBS", here + "/bbs/LASTCALL.BBS", 3, "Cannot Find bbs\\LASTCALL.BBS"},
  };
  for (const Case& c : cases) {
    for (const bool report : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (report ? " in a report" : " in a session"));
      node.Write();
      ASSERT_EQ(::chmod(node.dir.PathOf(c.file).c_str(), 0444), 0);
      DoorSetup setup;
      setup.arguments = {"node1", "--node=4"};
      if (report) setup.arguments.insert(setup.arguments.begin(), {"report", "--json"});
      setup.errorsOnLine = false;
      DoorRun run = RunDoor(setup);
      ASSERT_EQ(::chmod(node.dir.PathOf(c.file).c_str(), 0644), 0);
      ASSERT_FALSE(run.timedOut);
      EXPECT_EQ(run.exitCode, c.exitCode);
      const std::string hint = c.linuxName +
                               " is read-only; the door needs read-write access to it (chmod u+w " +
                               c.linuxName + ")";
      EXPECT_NE(run.standardError.find(c.banner), std::string::npos) << run.standardError;
      EXPECT_NE(run.standardError.find("brinvale: " + hint + "\n"), std::string::npos)
          << run.standardError;
      std::vector<std::string> lines = BrinvaleLines(run);
      ASSERT_EQ(lines.size(), 1u) << Joined(lines);
      EXPECT_TRUE(lines[0].starts_with("node 4: ")) << lines[0];
      EXPECT_NE(lines[0].find(hint), std::string::npos) << lines[0];
      for (const char* wrong : {"init", "opens it for reading and writing"}) {
        EXPECT_EQ(run.standardError.find(wrong), std::string::npos) << run.standardError;
        EXPECT_EQ(lines[0].find(wrong), std::string::npos) << lines[0];
      }
    }
  }
}

// A report that cannot start says what was looked for, on standard error and
// in the log, as a session does.
TEST_F(SystemLogSocket, ReportThatCannotStartSaysWhatWasLookedForAndLogsIt) {
  node.dir.Remove("node1/exitinfo.bbs");
  DoorSetup setup;
  setup.arguments = {"report", "--html", "node1", "--node=5"};
  setup.errorsOnLine = false;
  DoorRun run = RunDoor(setup);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.callerBytes, "") << "no document";
  const std::string lookedFor =
      "looked for " + node.dir.PathOf("node1/exitinfo.bbs") + " in any letter case";
  EXPECT_NE(run.standardError.find("brinvale: " + lookedFor), std::string::npos)
      << run.standardError;
  std::vector<std::string> lines = BrinvaleLines(run);
  ASSERT_EQ(lines.size(), 1u) << Joined(lines);
  EXPECT_TRUE(lines[0].starts_with("node 5: John Doe: Cannot Find EXITINFO.BBS -- " + lookedFor))
      << lines[0];
}

TEST_F(SystemLogSocket, ConfigurationOfTheWrongSizeIsLoggedWithItsSizeAndTheSessionGoesOn) {
  node.dir.Write("BRINVALE.CFG", fixture::ConfigBytes(node.config).substr(0, 12));
  DoorSetup setup;
  setup.arguments = {"node1"};
  DoorRun run = RunDoor(setup);
  ASSERT_FALSE(run.timedOut);
  std::vector<std::string> lines = BrinvaleLines(run);
  EXPECT_TRUE(AnyContains(lines, "Incorrect Config File version")) << Joined(lines);
  EXPECT_TRUE(AnyContains(lines, "BRINVALE.CFG is 12 bytes, expected 67")) << Joined(lines);
  // init alone refuses a file that is there.
  EXPECT_TRUE(AnyContains(lines, "brinvale-config init --force writes a whole one"))
      << Joined(lines);
}

// The guards' ends and a signal, with the node and the caller's name.
TEST_F(SystemLogSocket, SessionEndsAreLoggedWithTheNodeAndTheCaller) {
  struct Case {
    const char* name;
    bool hangUp;
    std::optional<int> signal;
    int exitCode;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"lost carrier", true, std::nullopt, 0, "node 3: John Doe: lost carrier after 0:0"},
      {"SIGTERM", false, SIGTERM, 143, "node 3: John Doe: ended by SIGTERM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorSetup setup;
    setup.arguments = {"node1", "--node=3", "--speed=2400"};
    setup.hangUpAtPrompt = c.hangUp;
    setup.signalAtPrompt = c.signal;
    DoorRun run = RunDoor(setup);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::vector<std::string> lines = BrinvaleLines(run);
    ASSERT_EQ(lines.size(), 1u) << Joined(lines);
    EXPECT_TRUE(lines[0].starts_with(c.logged)) << lines[0];
  }
}

// The door sleeps at a prompt while the caller sits there without a key; a
// hang-up then wakes it, and the note counts the session up to that moment,
// for Brinvale and for a door on the kit alike.
TEST_F(SystemLogSocket, AHangUpAfterASilentWhileAtAPromptIsLoggedWithTheWholeSession) {
  struct Case {
    const char* name;
    std::string program;
    std::string ident;  // the door's command, under which it logs
    std::vector<std::string> prompts;
  };
  const std::vector<Case> cases = {
      {"Brinvale", BRINVALE_BINARY, "brinvale", {}},
      {"the kit's example door", KIT_DOOR_BINARY, "kit-door", {"Your handle for the poll: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorSetup setup;
    setup.program = c.program;
    setup.prompts = c.prompts;
    setup.arguments = {"node1", "--node=3", "--speed=2400"};
    setup.hangUpAtPrompt = true;
    setup.secondsBeforeHangUp = 3;
    DoorRun run = RunDoor(setup);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> lines = BrinvaleLines(run, c.ident);
    // The example door's own lines (DoorLog) name it; the kit's note is the
    // one other line.
    std::erase_if(lines, [](const std::string& line) {
      return line.starts_with("node 3: John Doe: Kit Door: ");
    });
    ASSERT_EQ(lines.size(), 1u) << Joined(lines);
    std::smatch length;
    ASSERT_TRUE(std::regex_match(
        lines[0], length, std::regex(R"(node 3: John Doe: lost carrier after (\d+):(\d\d))")))
        << lines[0];
    const int seconds = std::stoi(length[1]) * 60 + std::stoi(length[2]);
    EXPECT_GE(seconds, setup.secondsBeforeHangUp) << lines[0];
    EXPECT_LE(seconds, static_cast<int>(run.seconds) + 1) << lines[0];
  }
}

TEST_F(SystemLogSocket, LogFileGetsEachLineTimestampedAndIsAppendedTo) {
  const std::string file = node.dir.PathOf("door.log");
  node.dir.Write("door.log", "kept from before\n");
  node.dir.Remove("node1/DORINFO1.DEF");
  DoorSetup setup;
  setup.arguments = {"node1", "--log=" + file};
  for (int run = 0; run < 2; ++run) {
    DoorRun result = RunDoor(setup);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(BrinvaleLines(result).size(), 1u) << "the system log as well";
  }
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << Joined(lines);
  EXPECT_EQ(lines[0], "kept from before");
  static const std::regex kStamped(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} brinvale\[\d+\]: Cannot Find DORINFO1\.DEF -- .*)");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], kStamped)) << lines[i];
  }
}

TEST_F(SystemLogSocket, LogNoneKeepsTheNoteThatIsOtherwiseLoggedOutOfTheSystemLog) {
  node.dir.Remove("node1/DORINFO1.DEF");
  struct Case {
    std::vector<std::string> arguments;
    std::size_t lines;
  };
  for (const Case& c : std::vector<Case>{{{"node1"}, 1}, {{"node1", "--log=none"}, 0}}) {
    SCOPED_TRACE(c.arguments.back());
    DoorSetup setup;
    setup.arguments = c.arguments;
    DoorRun run = RunDoor(setup);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(BrinvaleLines(run).size(), c.lines) << Joined(BrinvaleLines(run));
  }
}

TEST_F(SystemLogSocket, LogFileThatCannotBeOpenedEndsTheDoorBeforeTheCallerSeesAByte) {
  DoorSetup setup;
  setup.arguments = {"node1", "--speed=2400", "--log=" + node.dir.PathOf("no/such/dir/door.log")};
  setup.errorsOnLine = false;
  DoorRun run = RunDoor(setup);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.callerBytes, "");
  EXPECT_NE(run.standardError.find("--log=" + node.dir.PathOf("no/such/dir/door.log") +
                                   ": cannot open it for appending"),
            std::string::npos)
      << run.standardError;
  EXPECT_TRUE(AnyContains(BrinvaleLines(run), "cannot open it for appending"));
}

// The log is only ever a log: a symbolic link planted where the log would be
// (another user's, leading to a file the door must never touch), a
// directory or a device is refused before the caller is sent a byte, and the
// file the link leads to is left as it was. The null device is the sysop's
// way of asking for no file.
TEST_F(SystemLogSocket, LogThatIsNoFileIsRefusedAndALinkIsNeverFollowed) {
  node.dir.Write("victim", "not the door's\n");
  fs::create_symlink(node.dir.PathOf("victim"), node.dir.PathOf("planted.log"));
  fs::create_symlink(dev.realDev + "/null", node.dir.PathOf("null-link"));
  node.dir.MakeDirectory("a-directory");
  // A link to a directory elsewhere, met on the way to the log.
  node.dir.MakeDirectory("elsewhere");
  fs::create_symlink(node.dir.PathOf("elsewhere"), node.dir.PathOf("a-directory/via"));
  fs::create_symlink("elsewhere", node.dir.PathOf("relative-via"));
  struct Case {
    const char* name;
    std::string log;
    int exitCode;
    std::string says;  // on standard error; empty: nothing about the log
  };
  const std::vector<Case> cases = {
      {"a planted symbolic link", node.dir.PathOf("planted.log"), 1, "it is a symbolic link"},
      {"a link to the null device", node.dir.PathOf("null-link"), 1, "it is a symbolic link"},
      {"a directory", node.dir.PathOf("a-directory"), 1, "it is a directory"},
      {"a link in the middle of the path", node.dir.PathOf("a-directory/via/door.log"), 1,
       node.dir.PathOf("a-directory/via") + " is a symbolic link"},
      {"a link in a name relative to the door's directory", "relative-via/door.log", 1,
       "relative-via is a symbolic link"},
      {"a link named with a slash after it", node.dir.PathOf("relative-via/"), 1,
       node.dir.PathOf("relative-via") + " is a symbolic link"},
      {"a device", dev.realDev + "/full", 1, "it is a device"},
      {"the null device", dev.realDev + "/null", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorSetup setup;
    setup.arguments = {"node1", "--speed=2400", "--log=" + c.log};
    setup.errorsOnLine = false;
    DoorRun run = RunDoor(setup);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError;
    if (c.says.empty()) {
      EXPECT_EQ(run.standardError.find("--log="), std::string::npos) << run.standardError;
      EXPECT_NE(run.callerBytes.find("Press Enter to Continue"), std::string::npos);
    } else {
      EXPECT_NE(run.standardError.find("--log=" + c.log + ": " + c.says), std::string::npos)
          << run.standardError;
      EXPECT_EQ(run.callerBytes, "") << "the caller must see none of it";
      EXPECT_TRUE(AnyContains(BrinvaleLines(run), c.says)) << Joined(BrinvaleLines(run));
    }
  }
  EXPECT_EQ(Contents(node.dir.PathOf("victim")), "not the door's\n");
  EXPECT_FALSE(fs::exists(node.dir.PathOf("elsewhere/door.log"))) << "created through a link";
}

// A FIFO as the log never holds the door: with no reader it is refused at
// once; with a reader that has stopped reading the lines it cannot take are
// dropped, said once, and SIGTERM still ends the door cleanly.
TEST_F(SystemLogSocket, FifoAsTheLogNeverHoldsTheDoor) {
  const std::string fifo = node.dir.PathOf("door.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    DoorSetup setup;
    setup.arguments = {"node1", "--speed=2400", "--log=" + fifo};
    setup.errorsOnLine = false;
    setup.secondsAllowed = 10;
    DoorRun run = RunDoor(setup);
    ASSERT_FALSE(run.timedOut) << "held in opening a FIFO nobody reads";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("--log=" + fifo + ": it is a FIFO that no program reads"),
              std::string::npos)
        << run.standardError;
    EXPECT_EQ(run.callerBytes, "");
  }
  // A reader that reads nothing: the test's own end, filled to the brim.
  int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string block(4096, 'x');
  while (::write(reader, block.data(), block.size()) > 0) {
  }
  const std::string watch = node.dir.PathOf("watch");
  DoorSetup setup;
  // The probe's finding is logged while the session runs; SIGTERM's note at the end.
  setup.arguments = {"node1",    "--speed=2400",  "--charset=auto",
                     "--node=4", "--log=" + fifo, "--watch-dir=" + watch};
  setup.errorsOnLine = false;
  setup.signalAtPrompt = SIGTERM;
  setup.secondsAllowed = 15;
  // The reader takes up again once the session is under way: the next line
  // comes with the count of those it could not take.
  std::string drained;
  auto drain = [&] {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(reader, buffer, sizeof buffer)) > 0) {
      drained.append(buffer, static_cast<std::size_t>(got));
    }
  };
  setup.beforeSignal = [&] {
    drain();
    drained.clear();
  };
  DoorRun run = RunDoor(setup);
  drain();
  ::close(reader);
  static const std::regex kCounted(
      R"(\]: [1-9]\d* lines? before this one could not be written here and (was|were) dropped\n)");
  EXPECT_TRUE(std::regex_search(drained, kCounted)) << drained;
  EXPECT_NE(drained.find("ended by SIGTERM"), std::string::npos) << drained;
  ASSERT_FALSE(run.timedOut) << "held in writing to a full FIFO";
  EXPECT_EQ(run.exitCode, 143) << run.standardError;
  EXPECT_FALSE(fs::exists(watch + "/node4.sock")) << "the watch socket was left behind";
  const std::string said = "--log=" + fifo + ": a line could not be written";
  const std::size_t first = run.standardError.find(said);
  EXPECT_NE(first, std::string::npos) << run.standardError;
  EXPECT_EQ(run.standardError.find(said, first + 1), std::string::npos) << "said more than once";
  EXPECT_TRUE(AnyContains(BrinvaleLines(run), "ended by SIGTERM")) << "the system log has it all";
}

// A control byte in a name the log quotes reaches the log file escaped, as
// standard error shows it: raw 9Bh (a one-byte CSI) and its UTF-8 form alike.
TEST_F(SystemLogSocket, ControlBytesInADropPathAreEscapedInTheLogFile) {
  const std::string file = node.dir.PathOf("door.log");
  struct Case {
    const char* name;
    std::string directory;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"raw 9Bh",
       "node\x9B"
       "2J",
       "node\\x9B2J/DORINFO1.DEF"},
      {"9Bh in UTF-8",
       "node\xC2\x9B"
       "2J",
       "node\\xC2\\x9B2J/DORINFO1.DEF"},
      {"ESC", "node\x1B[2J", "node\\e[2J/DORINFO1.DEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node.dir.Remove("door.log");
    DoorSetup setup;
    setup.arguments = {node.dir.PathOf(c.directory), "--log=" + file};
    setup.errorsOnLine = false;
    DoorRun run = RunDoor(setup);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    const std::string logged = Contents(file);
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    for (char raw : {'\x9B', '\x1B'}) {
      EXPECT_EQ(logged.find(raw), std::string::npos) << "a control byte reached the log file";
    }
    EXPECT_TRUE(AnyContains(BrinvaleLines(run), c.logged)) << Joined(BrinvaleLines(run));
  }
}

// A local session that nobody can answer: no terminal and no --local.
TEST_F(SystemLogSocket, LocalSessionWithoutATerminalEndsAtOnceWithItsHint) {
  node.dropLines[4] = "0 BAUD,N,8,1";
  node.Write();
  DoorSetup setup;
  setup.arguments = {"node1"};
  setup.stdinDevNull = true;
  setup.secondsAllowed = 10;
  DoorRun run = RunDoor(setup);
  ASSERT_FALSE(run.timedOut) << "it waited for the inactivity limit";
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_LT(run.seconds, 5.0);
  const std::string hint = "a local session (speed 0) without a terminal; --speed=N";
  EXPECT_NE(run.standardError.find(hint), std::string::npos) << run.standardError;
  EXPECT_EQ(run.callerBytes, "");
  EXPECT_TRUE(AnyContains(BrinvaleLines(run), hint));
}

// A door on the kit speaks as itself: the ident of each of its lines in the
// system log is its command, whatever the layers below it wrote.
TEST_F(SystemLogSocket, KitDoorsLinesCarryItsOwnCommandAsTheirIdent) {
  struct Case {
    const char* name;
    void (*plant)(Node&);
    std::vector<std::string> arguments;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"no drop file",
       [](Node& n) { n.dir.Remove("node1/DORINFO1.DEF"); },
       {"node1"},
       "Cannot Find BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, CHAIN.TXT or DORINFO1.DEF"},
      {"a line that cannot be opened",
       [](Node&) {},
       {"node1", "--line=fd:9"},
       "--line=fd:9: descriptor 9 is not open"},
      {"a session to its end",
       [](Node& n) {
         n.dropLines[11] = "0";
         n.Write();
       },
       {"node1"},
       "daily time limit exceeded"},
  };
  // The header's date, then the ident and the process number.
  static const std::regex kDatagram(R"(^<(\d+)>\S+\s+\d+\s+\S+\s+([^\[\s]+)\[(\d+)\]: (.*)$)");
  const std::string here = node.dir.path().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node.dropLines = StandardDropFile();
    node.Write();
    c.plant(node);
    DoorSetup setup;
    setup.program = KIT_DOOR_BINARY;
    setup.arguments = c.arguments;
    DoorRun run = RunDoor(setup);
    ASSERT_FALSE(run.timedOut);
    ASSERT_FALSE(run.syslog.empty());
    bool logged = false;
    for (const std::string& datagram : run.syslog) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(datagram, match, kDatagram)) << datagram;
      EXPECT_EQ(match[2], "kit-door") << datagram;
      // The node's directory is the test's, named as its temporary files are.
      std::string text = datagram;
      for (std::size_t at; (at = text.find(here)) != std::string::npos;)
        text.erase(at, here.size());
      EXPECT_EQ(text.find("brinvale"), std::string::npos) << datagram;
      logged = logged || match[4].str().find(c.logged) != std::string::npos;
    }
    EXPECT_TRUE(logged) << c.logged;
  }
}

}  // namespace
