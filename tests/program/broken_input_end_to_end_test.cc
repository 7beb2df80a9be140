// The built door on damaged, odd and hostile input files: each case must end
// with its own message and exit code, or run through, but never crash, hang,
// wait on a file for ever, or change a byte of what the BBS left.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using Result = program_run::Outcome;

constexpr uid_t kNobody = 65534;

// Where each of the four files lives in a Node, and how a missing one ends.
struct InputFile {
  const char* name;
  const char* path;     // inside the node
  int exitCode;         // when the door cannot use it
  const char* message;  // on the sysop's screen then
};

const std::vector<InputFile> kFiles = {
    {"configuration", "BRINVALE.CFG", 1, "Cannot Find BRINVALE.CFG. Run The Config Program."},
    {"drop file", "node1/DORINFO1.DEF", 1, "■ Cannot Find DORINFO1.DEF"},
    {"exit information", "node1/exitinfo.bbs", 2, "■ Cannot Find EXITINFO.BBS"},
    {"caller log", "bbs/LASTCALL.BBS", 3, "■ Cannot Find bbs\\LASTCALL.BBS"},
};

// A DOOR32.SYS as a BBS writes it for doors on the kit: another caller, on a
// telnet socket at descriptor 5 that this door is never given.
const std::string kDoor32 = fixture::DropFile(
    {"2", "5", "19200", "Kit BBS", "12", "Door Thirtytwo", "", "100", "45", "1", "3"});

const char kIncorrectConfig[] = "Incorrect Config File version.  Run The Config Program";

// How a case must end.
struct Expected {
  int exitCode = 0;
  std::vector<std::string> localTexts;  // each somewhere on the sysop's screen
  int prompts = 2;                      // prompts the caller is shown
};

struct Case {
  std::string name;
  std::function<void(Node&)> damage;
  Expected expected;
  bool asOrdinaryUser = false;
  std::vector<std::string> arguments{"node1", "--dump-screen"};
  // Anything further the caller's screens must show.
  std::function<void(const std::vector<std::vector<std::string>>&)> screensCheck = nullptr;
};

void Replace(Node& node, const char* path, const std::string& bytes) {
  node.dir.Remove(path);
  node.dir.Write(path, bytes);
}

void ReplaceBy(Node& node, const char* path, const std::function<void(const fs::path&)>& make) {
  node.dir.Remove(path);
  make(node.dir.path() / path);
}

std::string Junk(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string Config(Node& node, std::size_t size) {
  std::string bytes = fixture::ConfigBytes(node.config);
  bytes.resize(size, fixture::kFiller);
  return bytes;
}

// Every text field of every record claims 255 characters.
void LongLengthBytes(Node& node) {
  std::string log = fixture::LastCallLog(node.calls);
  for (std::size_t record = 0; record < node.calls.size(); ++record) {
    const std::size_t base = record * fixture::lastcall::kSize;
    for (std::size_t field :
         {fixture::lastcall::kName, fixture::lastcall::kHandle, fixture::lastcall::kCity,
          fixture::lastcall::kLogOn, fixture::lastcall::kLogOff}) {
      fixture::PutU8(log, base + field, 255);
    }
  }
  Replace(node, "bbs/LASTCALL.BBS", log);
  std::string exitInfo = fixture::ExitInfoBytes(node.caller);
  for (std::size_t field :
       {fixture::user::kName, fixture::user::kLocation, fixture::user::kHandle}) {
    fixture::PutU8(exitInfo, fixture::exitinfo::kUserRecord + field, 255);
  }
  Replace(node, "node1/exitinfo.bbs", exitInfo);
  std::string config = fixture::ConfigBytes(node.config);
  fixture::PutU8(config, fixture::config::kTitle, 255);
  Replace(node, "BRINVALE.CFG", config);
}

std::vector<Case> Cases() {
  const Expected normal{};
  // A drop file with nothing usable reads as a local session (speed 0), which
  // nobody on a socket can answer: it ends at once and says why.
  const Expected noTimeLeft{1, {"a local session (speed 0) without a terminal"}, 0};
  const Expected configShort{3, {kIncorrectConfig, "■ Cannot Find LASTCALL.BBS"}, 0};

  std::vector<Case> cases = {
      {"empty drop file", [](Node& n) { Replace(n, "node1/DORINFO1.DEF", ""); }, noTimeLeft},
      {"one-byte drop file", [](Node& n) { Replace(n, "node1/DORINFO1.DEF", "J"); }, noTimeLeft},
      {"empty exit information", [](Node& n) { Replace(n, "node1/exitinfo.bbs", ""); }, normal},
      {"one-byte exit information", [](Node& n) { Replace(n, "node1/exitinfo.bbs", "\x05"); },
       normal},
      {"empty caller log", [](Node& n) { Replace(n, "bbs/LASTCALL.BBS", ""); }, normal},
      {"one-byte caller log", [](Node& n) { Replace(n, "bbs/LASTCALL.BBS", "\x08"); }, normal},
      {"empty configuration", [](Node& n) { Replace(n, "BRINVALE.CFG", ""); }, configShort},
      {"one-byte configuration", [](Node& n) { Replace(n, "BRINVALE.CFG", "\x01"); }, configShort},
      {"26-byte configuration", [](Node& n) { Replace(n, "BRINVALE.CFG", Config(n, 26)); },
       configShort},
      // The BBS path ends within 66 bytes: after the warning, which the
      // screens then clear, the run goes on.
      {"66-byte configuration", [](Node& n) { Replace(n, "BRINVALE.CFG", Config(n, 66)); }, normal},
      {"67-byte configuration", [](Node& n) { Replace(n, "BRINVALE.CFG", Config(n, 67)); }, normal},
      {"100-byte configuration", [](Node& n) { Replace(n, "BRINVALE.CFG", Config(n, 100)); },
       normal},
      {"caller log ending in a partial record",
       [](Node& n) {
         Replace(
             n, "bbs/LASTCALL.BBS",
             fixture::LastCallLog(n.calls) + fixture::LastCallBytes(NumberedCall(9)).substr(0, 60));
       },
       normal,
       false,
       {"node1", "--dump-screen"},
       [](const std::vector<std::vector<std::string>>& screens) {
         // The three whole calls, then the caller on line: the unfinished
         // record is not listed.
         EXPECT_NE(screens[0][6].find("3    Caller 3"), std::string::npos) << screens[0][6];
         EXPECT_NE(screens[0][7].find("4    John Doe"), std::string::npos) << screens[0][7];
       }},
      {"length bytes of 255 in every text field", LongLengthBytes, normal},
      {"BBS path with a length byte of 255",
       [](Node& n) {
         std::string config = fixture::ConfigBytes(n.config);
         fixture::PutU8(config, fixture::config::kBbsPath, 255);
         Replace(n, "BRINVALE.CFG", config);
       },
       // Cut to its 15 characters the path runs into the filler bytes.
       {3, {"■ Cannot Find bbs\\"}, 0}},
      {"drop file of one 10 MB line",
       [](Node& n) { Replace(n, "node1/DORINFO1.DEF", std::string(10u << 20, 'B')); }, noTimeLeft},
      {"drop file whose first line is 10 MB",
       [](Node& n) {
         std::vector<std::string> lines = n.dropLines;
         lines[0] = std::string(10u << 20, 'B');
         Replace(n, "node1/DORINFO1.DEF", fixture::DropFile(lines));
       },
       normal},
      // Brinvale reads DORINFO1.DEF alone: a DOOR32.SYS neither stands in for
      // it nor names the line.
      {"drop file missing, a DOOR32.SYS in its place",
       [](Node& n) {
         n.dir.Remove("node1/DORINFO1.DEF");
         n.dir.Write("node1/DOOR32.SYS", kDoor32);
       },
       {1, {"■ Cannot Find DORINFO1.DEF"}, 0}},
      {"a DOOR32.SYS beside the drop file",
       [](Node& n) { n.dir.Write("node1/DOOR32.SYS", kDoor32); },
       // Both prompts on standard input and output: the line stays there.
       normal},
      {"drop file of binary junk",
       [](Node& n) { Replace(n, "node1/DORINFO1.DEF", Junk(64 * 1024, 7)); }, noTimeLeft},
      {"drop path longer than 255 characters",
       [](Node& n) {
         const std::string deep = "node1/" + std::string(150, 'a') + "/" + std::string(150, 'b');
         n.dir.Write(deep + "/DORINFO1.DEF", fixture::DropFile(n.dropLines));
         n.dir.Write(deep + "/exitinfo.bbs", fixture::ExitInfoBytes(n.caller));
       },
       // A drop path is a text of at most 255 characters: the rest is cut.
       {1, {"■ Cannot Find DORINFO1.DEF"}, 0},
       false,
       {"node1/" + std::string(150, 'a') + "/" + std::string(150, 'b'), "--dump-screen"}},
      {"very long drop path that does not exist",
       [](Node&) {},
       {1, {"■ Cannot Find DORINFO1.DEF"}, 0},
       false,
       {std::string(20000, 'd'), "--dump-screen"}},
  };

  for (const InputFile& file : kFiles) {
    const Expected missing{file.exitCode, {file.message}, 0};
    const char* path = file.path;
    auto add = [&](const std::string& what, std::function<void(Node&)> damage,
                   bool ordinaryUser = false) {
      cases.push_back(
          {std::string(file.name) + " is " + what, std::move(damage), missing, ordinaryUser});
    };
    add("a directory", [path](Node& n) {
      ReplaceBy(n, path, [](const fs::path& p) { fs::create_directory(p); });
    });
    add("a FIFO", [path](Node& n) {
      ReplaceBy(n, path, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); });
    });
    add("a link to /dev/zero", [path](Node& n) {
      ReplaceBy(n, path, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); });
    });
    add("a symbolic link loop", [path](Node& n) {
      ReplaceBy(n, path, [](const fs::path& p) {
        fs::create_symlink(p.filename().string() + ".loop", p);
        fs::create_symlink(p.filename(), p.string() + ".loop");
      });
    });
    add(
        "unreadable", [path](Node& n) { fs::permissions(n.dir.path() / path, fs::perms::none); },
        true);
  }
  return cases;
}

// Hands the node to the ordinary user, with a copy of the door it may run.
std::string PrepareForOrdinaryUser(const Node& node) {
  const fs::path door = node.dir.path() / "door";
  fs::copy_file(BRINVALE_BINARY, door);
  std::error_code ignored;
  // A file left to root would make the case test the wrong owner.
  if (::lchown(node.dir.path().c_str(), kNobody, kNobody) != 0) {
    ADD_FAILURE() << "cannot hand " << node.dir.path() << " to nobody";
  }
  for (const auto& entry : fs::recursive_directory_iterator(node.dir.path())) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) {
      ADD_FAILURE() << "cannot hand " << entry.path() << " to nobody";
    }
  }
  return door.string();
}

struct Prepared {
  std::unique_ptr<Node> node = std::make_unique<Node>();
  program_run::Launch launch;
  std::map<std::string, fixture::FileState> before;
  std::future<Result> run;
  bool skipped = false;  // the ordinary user cannot reach the node
};

TEST(BrokenInput, EachEndsAsDecidedAndLeavesEveryFileAsItWas) {
  const std::vector<Case> cases = Cases();
  // Every door waits a second for its line, so they all run side by side.
  std::vector<Prepared> runs(cases.size());
  std::string closed;  // why the cases as an ordinary user could not run
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Prepared& p = runs[i];
    SCOPED_TRACE(c.name);
    p.node->Write();
    c.damage(*p.node);
    p.launch.program = BRINVALE_BINARY;
    p.launch.arguments = c.arguments;
    p.launch.directory = p.node->dir.path();
    if (c.asOrdinaryUser && ::geteuid() == 0) {
      p.launch.program = PrepareForOrdinaryUser(*p.node);
      p.launch.user = {{kNobody, kNobody}};
      const std::string why = fixture::WhyUnreachable({}, p.launch.program, X_OK);
      if (!why.empty()) {
        closed = why;
        p.skipped = true;
        continue;
      }
    }
    p.before = fixture::Snapshot(p.node->dir.path());
  }
  // Only once every copy of the door is written and closed: a child forked
  // while one is open for writing would make it busy for exec.
  for (Prepared& p : runs) {
    if (p.skipped) continue;
    p.run = std::async(std::launch::async, [&p] {
      program_run::Conversation talk;
      talk.secondsAllowed = 30;
      return program_run::Run(p.launch, talk);
    });
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Prepared& p = runs[i];
    SCOPED_TRACE(c.name);
    if (p.skipped) continue;
    const Result run = p.run.get();

    ASSERT_EQ(run.setupError, "");
    EXPECT_FALSE(run.timedOut) << "hung; the sysop's screen so far:\n" << run.localScreen;
    EXPECT_EQ(run.signal, 0) << "killed by a signal";
    EXPECT_EQ(run.exitCode, c.expected.exitCode) << run.localScreen;
    for (const std::string& text : c.expected.localTexts) {
      EXPECT_NE(run.localScreen.find(text), std::string::npos) << text << "\n" << run.localScreen;
    }
    EXPECT_EQ(run.prompts, c.expected.prompts);
    if (c.expected.prompts == 2) {
      auto screens = program_run::ScreensAtPrompts(run.callerBytes);
      ASSERT_EQ(screens.size(), 2u);
      EXPECT_NE(screens[1][3].find("Baud Rates:"), std::string::npos) << screens[1][3];
      EXPECT_NE(screens[1][10].find("Total Time Used:"), std::string::npos) << screens[1][10];
      if (c.screensCheck) c.screensCheck(screens);
    }
    EXPECT_EQ(run.callerBytes.find("Cannot"), std::string::npos) << "the caller sees no banner";
    EXPECT_TRUE(fixture::Snapshot(p.node->dir.path()) == p.before) << "a file in the node changed";
  }
  if (!closed.empty()) GTEST_SKIP() << "the cases as an ordinary user did not run: " << closed;
}

}  // namespace
