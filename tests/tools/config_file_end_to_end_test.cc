// What brinvale-config leaves in the directory of the file it replaces: after
// kills at any moment, and as another user than the file's owner.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct User {
  uid_t uid;
  gid_t gid;
  gid_t supplementary;  // a further group, 0 for none
};

// brinvale-config started in `directory`, as `user` when one is given (from
// `program`, a copy that user can run), with nothing on its standard input or
// output.
std::unique_ptr<program_run::Process> Start(const fs::path& directory,
                                            std::vector<std::string> arguments,
                                            std::optional<User> user = std::nullopt,
                                            const std::string& program = BRINVALE_CONFIG_BINARY) {
  program_run::Launch launch;
  launch.program = program;
  launch.arguments = std::move(arguments);
  launch.directory = directory;
  launch.line = program_run::Line::kNone;
  if (user) {
    launch.user = std::make_pair(user->uid, user->gid);
    if (user->supplementary) launch.groups = {user->supplementary};
  }
  auto process = std::make_unique<program_run::Process>(launch);
  EXPECT_EQ(process->SetupError(), "");
  return process;
}

// Its exit code once it has ended, -1 when a signal ended it.
int Finish(const std::unique_ptr<program_run::Process>& program) {
  if (!program->Finish(std::chrono::seconds(30))) return -1;
  return program->exitCode;
}

std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConfigFile, KillsAtAnyMomentLeaveOnlyTheWholeFile) {
  fixture::TempDir dir;
  ASSERT_EQ(Finish(Start(dir.path(), {"init"})), 0);
  const std::string colours[] = {"red", "blue"};
  std::string wholeFiles[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Finish(Start(dir.path(), {"set", "TitleColour=" + colours[i]})), 0);
    wholeFiles[i] = ReadFile(dir.path() / "BRINVALE.CFG");
  }
  std::mt19937 random(20240501);
  std::uniform_int_distribution<long> microseconds(0, 4000);
  for (int round = 0; round < 150; ++round) {
    auto child = Start(dir.path(), {"set", "TitleColour=" + colours[round % 2]});
    timespec pause{0, microseconds(random) * 1000};
    ::nanosleep(&pause, nullptr);
    child->Signal(SIGKILL);
    Finish(child);
    const std::string now = ReadFile(dir.path() / "BRINVALE.CFG");
    ASSERT_TRUE(now == wholeFiles[0] || now == wholeFiles[1]) << "round " << round;
  }
  // A write that is not killed takes away what the killed ones left, but not
  // the file of a writer that is still at work (this test, alive) nor one
  // that only looks alike.
  const std::string live = ".BRINVALE.CFG." + std::to_string(::getpid()) + ".0.tmp";
  dir.Write(live, "half");
  dir.Write(".BRINVALE.CFG.notes.tmp", "the sysop's");
  ASSERT_EQ(Finish(Start(dir.path(), {"set", "TitleColour=yellow"})), 0);
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{live, ".BRINVALE.CFG.notes.tmp", "BRINVALE.CFG"}));
}

TEST(ConfigFile, AReplacedFileKeepsItsModeAndOnlyRootKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  const User other{nobody->pw_uid, nobody->pw_gid, 0};
  constexpr gid_t kShared = 4242;  // a group nobody is made a member of
  const User member{nobody->pw_uid, nobody->pw_gid, kShared};
  struct Case {
    const char* name;
    uid_t fileOwner;
    gid_t fileGroup;
    mode_t mode;
    std::optional<User> writer;  // nullopt: root
    uid_t ownerAfter;
    gid_t groupAfter;
  };
  const std::vector<Case> cases = {
      {"nobody replaces root's read-only file", 0, 0, 0444, other, other.uid, other.gid},
      {"nobody replaces root's file of a group nobody is in", 0, kShared, 0664, member, other.uid,
       kShared},
      {"root replaces nobody's file", other.uid, other.gid, 0640, std::nullopt, other.uid,
       other.gid},
      {"root replaces its own", 0, 0, 0600, std::nullopt, 0, 0},
  };
  // The build may sit under a home that only root can enter.
  fixture::TempDir programs;
  std::string why;
  const std::string program = fixture::ProgramCopyFor({other.uid, other.gid, {kShared}},
                                                      BRINVALE_CONFIG_BINARY, programs, why);
  if (program.empty()) GTEST_SKIP() << why;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    if (c.writer) {
      const std::string closed =
          fixture::WhyUnreachable({c.writer->uid, c.writer->gid, {}}, dir.path(), W_OK | X_OK);
      if (!closed.empty()) GTEST_SKIP() << closed;
    }
    ASSERT_EQ(Finish(Start(dir.path(), {"init"})), 0);
    const fs::path file = dir.path() / "BRINVALE.CFG";
    ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    ASSERT_EQ(Finish(Start(dir.path(), {"set", "TitleColour=red"}, c.writer, program)), 0);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, c.ownerAfter);
    EXPECT_EQ(after.st_gid, c.groupAfter);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"BRINVALE.CFG"});
  }
}

// A build under a home of mode 0700, as Debian makes them and as containers
// build in /root: another user cannot run the program there, but can run the
// copy the tests that change user make.
TEST(ConfigFile, AnotherUserRunsACopyOfABuildClosedToThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fixture::OtherUser nobody;
  fixture::TempDir home;
  ASSERT_EQ(::chmod(home.path().c_str(), 0700), 0);
  home.MakeDirectory("build");
  const fs::path closed = home.path() / "build" / "brinvale-config";
  fs::copy_file(BRINVALE_CONFIG_BINARY, closed);
  const User asNobody{nobody.uid, nobody.gid, 0};
  EXPECT_EQ(Finish(Start("/", {"--version"}, asNobody, closed.string())), 127)
      << "the closed build was reachable after all";
  fixture::TempDir programs;
  std::string why;
  const std::string copy = fixture::ProgramCopyFor(nobody, closed.string(), programs, why);
  if (copy.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(Finish(Start("/", {"--version"}, asNobody, copy)), 0);
}

}  // namespace
