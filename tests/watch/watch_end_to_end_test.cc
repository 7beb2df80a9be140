// Watching a running door: the built program with a caller on a socket, and
// watchers on the node's socket in its watch directory.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/program_run.h"
#include "tests/support/tmux_pane.h"
#include "watch/watch_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using watch::WatchSession;
constexpr auto kPatience = std::chrono::seconds(20);
const std::string kPressEnter = "Press Enter to Continue";

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// What a command wrote on standard output.
std::string Output(const std::vector<std::string>& argv) {
  return program_run::Command(argv).second;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Leaves a socket file that nobody listens on, as a door killed outright does.
void LeaveStaleSocket(const std::string& path) {
  int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(descriptor);
}

// The door as a BBS runs it, with the test as its caller.
class Door : public program_run::Process {
 public:
  // With an environment, the door gets that one alone, as a per-call
  // launcher gives it; without, it inherits the test's.
  Door(const Node& node, std::vector<std::string> arguments,
       std::optional<std::vector<std::string>> environment = std::nullopt)
      : Process(OnNode(node, std::move(arguments), std::move(environment))) {
    if (!SetupError().empty()) ADD_FAILURE() << SetupError();
  }

  // Reads what the door sends until the text appears after what was already
  // looked at; false when it does not come in a long while.
  bool WaitFor(const std::string& text) { return WaitForText(text, kPatience); }
  void Press(const char* key) { ASSERT_TRUE(Send(key)); }
  void HangUp() { ShutDownCaller(SHUT_RDWR); }
  // Reads until the door has gone and gives its exit code.
  int Finish() {
    if (!Process::Finish(kPatience)) ADD_FAILURE() << "the door did not end in time";
    return Status();
  }

 private:
  static program_run::Launch OnNode(const Node& node, std::vector<std::string> arguments,
                                    std::optional<std::vector<std::string>> environment) {
    program_run::Launch launch;
    launch.program = BRINVALE_BINARY;
    launch.arguments = std::move(arguments);
    launch.directory = node.dir.path();
    if (environment) {
      launch.environment = std::move(*environment);
      launch.environmentAlone = true;
    }
    return launch;
  }
};

class Watching : public ::testing::Test {
 protected:
  Node node;
  std::string directory = node.dir.PathOf("run/brinvale");
  std::string socket = directory + "/node1.sock";

  void SetUp() override {
    node.Write();
    node.dir.MakeDirectory("run");
  }
  std::vector<std::string> Arguments(std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments{"node1", "--dump-screen", "--watch-dir=" + directory};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  std::unique_ptr<WatchSession> Watch(bool keys = false) {
    auto connected = WatchSession::Connect(socket, keys);
    EXPECT_TRUE(connected) << connected.Why();
    std::unique_ptr<WatchSession> session = connected ? std::move(*connected) : nullptr;
    if (session) {
      EXPECT_TRUE(session->WaitForPage(20000));
    }
    return session;
  }
  // Takes what has arrived without waiting.
  // The door sends the caller's bytes before it tells its watchers, so what a
  // watcher is told may still be on its way when the caller has seen it.
  static void CatchUntil(WatchSession& session,
                         const std::function<bool(const WatchSession&)>& seen) {
    auto deadline = Clock::now() + kPatience;
    while (!seen(session) && session.CurrentState() == WatchSession::State::kWaiting &&
           Clock::now() < deadline) {
      session.Receive(200);
    }
  }
  static void CatchToTheEnd(WatchSession& session) {
    auto deadline = Clock::now() + kPatience;
    while (session.CurrentState() == WatchSession::State::kWaiting && Clock::now() < deadline) {
      session.Receive(200);
    }
  }
  std::string List() const {
    return Output({BRINVALE_BINARY, "watch", "--watch-dir=" + directory});
  }
};

// From the first prompt on: Enter at both, and the usual end.
void AnswerBothPrompts(Door& door) {
  door.Press("\r");
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  door.Press("\r");
  EXPECT_EQ(door.Finish(), 0);
}

// A whole session with the caller pressing Enter at both prompts.
std::string CallerBytesOfAPlainRun(const Node& node, const std::vector<std::string>& arguments) {
  Door door(node, arguments);
  EXPECT_TRUE(door.WaitFor(kPressEnter));
  door.Press("\r");
  EXPECT_TRUE(door.WaitFor(kPressEnter));
  door.Press("\r");
  EXPECT_EQ(door.Finish(), 0);
  return door.callerBytes;
}

// A door on the kit names its own screens; the list and a watcher show the
// name it chose, with nothing in the watch layer knowing of it.
TEST_F(Watching, KitDoorsScreenGoesByTheNameTheDoorGaveIt) {
  program_run::Launch launch;
  launch.program = KIT_DOOR_BINARY;
  launch.arguments = Arguments();
  launch.directory = node.dir.path();
  program_run::Process door(launch);
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Your handle for the poll: ", kPatience));
  auto watcher = Watch();
  ASSERT_TRUE(watcher && watcher->Status());
  CatchUntil(*watcher, [](const WatchSession& s) { return s.Status()->screen == "question"; });
  EXPECT_EQ(watcher->Status()->screen, "question");
  const std::string list = List();
  EXPECT_TRUE(Contains(list, "John Doe")) << list;
  EXPECT_TRUE(list.ends_with("  question\n")) << list;
  // The handle as offered, No to the question, one star.
  ASSERT_TRUE(door.Send("\r"));
  ASSERT_TRUE(door.WaitForText("(Y/n) ", kPatience));
  ASSERT_TRUE(door.Send("n"));
  ASSERT_TRUE(door.WaitForText("Stars: ", kPatience));
  ASSERT_TRUE(door.Send("1"));
  EXPECT_TRUE(door.Finish(kPatience));
  EXPECT_EQ(door.Status(), 0);
}

// The file goes out in many pieces, its codes cut between them, with nobody
// watching; the page is still the one the file left, for whoever comes.
TEST_F(Watching, AWatcherArrivingAfterALargeDisplayFileGetsThePageItLeft) {
  std::string art;
  for (int line = 0; art.size() < 300'000; ++line) {
    if (line % 97 == 0) art += "\x1B[2J";
    art += "\x1B[1;3" + std::to_string(line % 8) + ";4" + std::to_string((line / 8) % 8) + "m";
    art += "Line " + std::to_string(line) + " \xDA\xC4\xBF\x1B[0m\x1B[K\r\n";
  }
  art += "\x1B[2J\x1B[1;33;44mLast screen\x1B[0m\r\n\x1B[5;10H\x1B[32mMoved here\x1B[0m\r\n";
  node.dir.Write("NEWS.ANS", art);
  program_run::Launch launch;
  launch.program = KIT_DOOR_BINARY;
  launch.arguments = Arguments();
  launch.directory = node.dir.path();
  launch.callerTail = 1 << 16;
  program_run::Process door(launch);
  ASSERT_EQ(door.SetupError(), "");
  ASSERT_TRUE(door.WaitForText("Your handle for the poll: ", kPatience));
  EXPECT_GT(door.CallerTotal(), art.size());
  auto watcher = Watch();
  ASSERT_TRUE(watcher && watcher->HasPage());
  const page::TextPage seen = watcher->Page();
  EXPECT_EQ(seen.RowText(1), "Last screen");
  EXPECT_EQ(seen.At(1, 1).attribute, 0x1E);  // yellow on blue
  EXPECT_EQ(seen.RowText(2), "");
  EXPECT_EQ(seen.RowText(5), "         Moved here");
  EXPECT_EQ(seen.At(10, 5).attribute, 0x02);
  EXPECT_EQ(seen.RowText(7), "Your handle for the poll: John Doe");
  door.CloseCaller();
  EXPECT_TRUE(door.Finish(kPatience));
}

TEST_F(Watching, WatchersSeeTheLocalScreenAndNeverHoldTheCallerUp) {
  const std::string alone = CallerBytesOfAPlainRun(node, Arguments());
  ASSERT_FALSE(alone.empty());

  const auto started = Clock::now();
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  auto first = Watch();
  auto second = Watch();
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->Status());
  EXPECT_EQ(first->Status()->userName, "John Doe");
  EXPECT_EQ(first->Status()->screen, "callers");
  EXPECT_TRUE(Contains(first->Page().Dump(), kPressEnter));

  // One that never reads, and one that is killed while the page streams.
  int neverReads = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(neverReads, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string hello = watch::Encode(watch::WatcherHello{});
  ASSERT_EQ(::send(neverReads, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t doomed = ::fork();
  if (doomed == 0) {
    auto connected = WatchSession::Connect(socket, false);
    std::unique_ptr<WatchSession> session = connected ? std::move(*connected) : nullptr;
    if (session && session->WaitForPage(20000)) {
      ssize_t written = ::write(ready[1], "r", 1);
      (void)written;
    }
    while (session && session->Receive(1000) == WatchSession::State::kWaiting) {
    }
    ::_exit(0);
  }
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);

  door.Press("\r");
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  ::kill(doomed, SIGKILL);
  ::waitpid(doomed, nullptr, 0);
  CatchUntil(*first, [](const WatchSession& session) {
    return session.Status() && session.Status()->screen == "statistics";
  });
  EXPECT_EQ(first->Status()->screen, "statistics");
  door.Press("\r");
  EXPECT_EQ(door.Finish(), 0);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(15)) << "the session was held up";

  EXPECT_EQ(door.callerBytes, alone) << "watchers changed what the caller got";
  CatchToTheEnd(*first);
  CatchToTheEnd(*second);
  EXPECT_EQ(first->CurrentState(), WatchSession::State::kEnded);
  EXPECT_EQ(second->CurrentState(), WatchSession::State::kEnded);
  ASSERT_FALSE(door.localScreen.empty());
  EXPECT_EQ(first->Page().Dump(), door.localScreen) << "the local screen's last page";
  EXPECT_EQ(second->Page().Dump(), door.localScreen);
  EXPECT_FALSE(Exists(socket));
  ::close(neverReads);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(Watching, TheSocketGoesAtEveryKindOfEnd) {
  struct Case {
    const char* name;
    std::function<void(Node&)> prepare;
    std::function<void(Door&)> act;  // at the first prompt
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"normal end", nullptr,
       [](Door& door) {
         door.Press("\r");
         ASSERT_TRUE(door.WaitFor(kPressEnter));
         door.Press("\r");
       },
       0},
      {"caller hangs up", nullptr, [](Door& door) { door.HangUp(); }, 0},
      {"terminated", nullptr, [](Door& door) { door.Signal(SIGTERM); }, 128 + SIGTERM},
      {"interrupted", nullptr, [](Door& door) { door.Signal(SIGINT); }, 128 + SIGINT},
      {"guard: no time left",
       [](Node& n) {
         n.dropLines[11] = "0";
         n.Write();
       },
       nullptr, 0},
      {"banner: no exit information", [](Node& n) { n.dir.Remove("node1/exitinfo.bbs"); }, nullptr,
       2},
      {"banner: no caller log", [](Node& n) { n.dir.Remove("bbs/LASTCALL.BBS"); }, nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node fresh;
    fresh.Write();
    if (c.prepare) c.prepare(fresh);
    const std::string dir = fresh.dir.PathOf("watch");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // A dead door's socket: replaced when the door publishes, so its absence
    // afterwards shows the door both took the name and gave it back.
    LeaveStaleSocket(dir + "/node1.sock");
    Door door(fresh, {"node1", "--watch-dir=" + dir});
    if (c.act) {
      ASSERT_TRUE(door.WaitFor(kPressEnter));
      EXPECT_TRUE(Exists(dir + "/node1.sock"));
      c.act(door);
    }
    EXPECT_EQ(door.Finish(), c.exitCode);
    EXPECT_FALSE(Contains(door.localScreen, "not watchable")) << door.localScreen;
    EXPECT_FALSE(Exists(dir + "/node1.sock"));
  }
}

TEST_F(Watching, AnotherUserCannotConnectEvenWhenTheFileWouldLetThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Reachable for the other user, writable by no one else.
  ASSERT_EQ(::mkdir(directory.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(node.dir.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(node.dir.PathOf("run").c_str(), 0711), 0);
  if (std::string closed = fixture::WhyUnreachable({}, directory, X_OK); !closed.empty()) {
    GTEST_SKIP() << closed;
  }
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
  pid_t stranger = ::fork();
  if (stranger == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // Connecting must work: the file lets anyone; only the door may refuse.
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::_exit(11);
    }
    const std::string hello = watch::Encode(watch::WatcherHello{true});
    (void)::send(descriptor, hello.data(), hello.size(), MSG_NOSIGNAL);
    pollfd in{descriptor, POLLIN, 0};
    if (::poll(&in, 1, 20000) != 1) ::_exit(13);
    char byte;
    // Closed without a word: no hello, no page.
    ::_exit(::recv(descriptor, &byte, 1, 0) <= 0 ? 0 : 12);
  }
  int status = 0;
  ::waitpid(stranger, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: no such user; 11: connect refused; 12: was served; 13: left hanging";
  auto own = Watch();
  EXPECT_TRUE(own && own->HasPage()) << "the door's own user still can";
  AnswerBothPrompts(door);
}

TEST_F(Watching, TheListShowsEachRunningNode) {
  EXPECT_EQ(List(), "No node is running in " + directory + ".\n") << "no directory yet";
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  LeaveStaleSocket(directory + "/node7.sock");
  EXPECT_EQ(List(), "No node is running in " + directory + ".\n") << "a dead door is no node";
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  std::string list = List();
  EXPECT_TRUE(list.starts_with("Node  Caller ")) << list;
  EXPECT_TRUE(Contains(list, "Time left")) << list;
  // The drop file's caller at 38400 bit/s with 60 minutes, just started.
  const std::regex first(
      R"(\n   1  John Doe {30}38400  +(60:00|59:[0-5][0-9])  +0:[0-9][0-9]  callers\n)");
  EXPECT_TRUE(std::regex_search(list, first)) << list;
  door.Press("\r");
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  EXPECT_TRUE(Contains(List(), "statistics\n"));
  door.Press("\r");
  EXPECT_EQ(door.Finish(), 0);
  EXPECT_EQ(List(), "No node is running in " + directory + ".\n");
}

// At a prompt with nobody watching the door sleeps until a guard is due; the
// list asked meanwhile must still say how the call stands at that moment.
TEST_F(Watching, TheListGivesTheFiguresOfTheMomentItAsksWhileTheDoorSleeps) {
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  const auto prompted = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string list = List();
  const double waited = std::chrono::duration<double>(Clock::now() - prompted).count();
  std::smatch figures;
  const std::regex row(R"(\n   1  John Doe {30}38400  +(\d+):(\d\d)  +(\d+):(\d\d)  callers\n)");
  ASSERT_TRUE(std::regex_search(list, figures, row)) << list;
  const int left = std::stoi(figures[1]) * 60 + std::stoi(figures[2]);
  const int idle = std::stoi(figures[3]) * 60 + std::stoi(figures[4]);
  // No key yet: both count from the door's opening, a moment before the prompt.
  EXPECT_GE(idle, static_cast<int>(waited)) << list;
  EXPECT_LE(idle, static_cast<int>(waited) + 5) << list;
  EXPECT_LE(std::abs(3600 - left - idle), 1) << "time left and idle time disagree: " << list;
  AnswerBothPrompts(door);
}

TEST_F(Watching, ADoorThatDoesNotAnswerHoldsTheListUpOnlyBriefly) {
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  door.Signal(SIGSTOP);
  const auto asked = Clock::now();
  std::string list = List();
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(15));
  door.Signal(SIGCONT);
  EXPECT_TRUE(Contains(list, "\n   1  (not answering)\n")) << list;
  AnswerBothPrompts(door);
}

TEST_F(Watching, AWatchersKeysReachTheDoorOnlyWhenAskedFor) {
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  auto readOnly = Watch();
  ASSERT_TRUE(readOnly);
  EXPECT_FALSE(readOnly->KeysAllowed());
  auto typist = Watch(true);
  ASSERT_TRUE(typist);
  EXPECT_TRUE(typist->KeysAllowed());
  auto onlooker = Watch();
  ASSERT_TRUE(onlooker);

  // A read-only watcher that types anyway is shut out, and its key ignored.
  ASSERT_TRUE(readOnly->SendKeys("\r"));
  CatchToTheEnd(*readOnly);
  EXPECT_EQ(readOnly->CurrentState(), WatchSession::State::kLost);
  EXPECT_TRUE(Contains(List(), "callers\n")) << "still on the first screen";

  ASSERT_TRUE(typist->SendKeys("\r"));
  ASSERT_TRUE(door.WaitFor(kPressEnter)) << "the watcher's Enter answered the first prompt";
  EXPECT_TRUE(Contains(List(), "statistics\n"));
  ASSERT_TRUE(typist->SendKeys("\r"));
  EXPECT_EQ(door.Finish(), 0);
  CatchToTheEnd(*onlooker);
  EXPECT_EQ(onlooker->CurrentState(), WatchSession::State::kEnded);
  EXPECT_TRUE(Contains(onlooker->Page().Dump(), "Baud Rates:"));
}

TEST_F(Watching, AnUnsafeDirectoryIsRefusedAndTheSessionRunsAnyway) {
  ASSERT_EQ(::mkdir(directory.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  EXPECT_FALSE(Exists(socket));
  AnswerBothPrompts(door);
  EXPECT_TRUE(Contains(door.localScreen, "can be written by others")) << door.localScreen;
  EXPECT_TRUE(Contains(door.localScreen, kPressEnter)) << "the session ran all the same";
}

// The directory a door publishes in when nothing names one, as a per-call
// launcher starts it: with no environment at all.
std::string DefaultDirectory() {
  return "/tmp/brinvale-" + std::to_string(::geteuid());
}

// A node number of this test process's own in the shared default directory,
// so tests that run at the same time do not meet there.
int OwnNode() {
  return 100 + static_cast<int>(::getpid() % 150);
}

TEST_F(Watching, ADoorWithNoEnvironmentAndASysopsShellFindEachOther) {
  const std::string runtime = node.dir.PathOf("run");
  const std::string node_ = std::to_string(OwnNode());
  const std::string socketThere = DefaultDirectory() + "/node" + node_ + ".sock";
  const std::regex listed("\n +" + node_ + "  John Doe ");
  {
    Door door(node, {"node1", "--node=" + node_}, std::vector<std::string>{});
    ASSERT_TRUE(door.WaitFor(kPressEnter));
    EXPECT_TRUE(Exists(socketThere));
    struct stat status {};
    ASSERT_EQ(::stat(DefaultDirectory().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The sysop's login shell has a runtime directory; it does not matter.
    std::string list = Output({"env", "-u", "BRINVALE_WATCH_DIR", "XDG_RUNTIME_DIR=" + runtime,
                               BRINVALE_BINARY, "watch"});
    EXPECT_TRUE(std::regex_search(list, listed)) << list;
    AnswerBothPrompts(door);
    EXPECT_EQ(door.localScreen, "") << "publishing is no message";
    EXPECT_FALSE(Exists(socketThere));
  }
  {
    // A door that has a runtime directory publishes in the same place.
    Door door(node, {"node1", "--node=" + node_},
              std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_TRUE(door.WaitFor(kPressEnter));
    EXPECT_TRUE(Exists(socketThere));
    EXPECT_FALSE(Exists(runtime + "/brinvale"));
    std::string list = Output({"env", "-i", BRINVALE_BINARY, "watch"});
    EXPECT_TRUE(std::regex_search(list, listed)) << list;
    AnswerBothPrompts(door);
  }
  // The variable moves both sides, and --watch-dir still wins over it.
  Door door(node, {"node1"}, std::vector<std::string>{"BRINVALE_WATCH_DIR=" + directory});
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  EXPECT_TRUE(Exists(socket));
  std::string list =
      Output({"env", "-i", "BRINVALE_WATCH_DIR=" + directory, BRINVALE_BINARY, "watch"});
  EXPECT_TRUE(Contains(list, "\n   1  John Doe")) << list;
  // The two lists may be a second apart, so the figures that tick are left out.
  auto untimed = [](const std::string& text) {
    return std::regex_replace(text, std::regex("[0-9]+:[0-9][0-9]"), "m:ss");
  };
  EXPECT_EQ(untimed(Output({"env", "-i", "BRINVALE_WATCH_DIR=/nonexistent", BRINVALE_BINARY,
                            "watch", "--watch-dir=" + directory})),
            untimed(list));
  AnswerBothPrompts(door);
}

// Sixteen peers hold every place, saying nothing or saying hello and never
// reading: the sysop's list and watcher are served at once all the same, and
// the peers are still let go at their ten seconds.
TEST_F(Watching, PeersThatHoldEveryPlaceCannotKeepTheSysopOut) {
  struct Case {
    const char* name;
    bool greeted;
  };
  for (const Case c : {Case{"sixteen silent connections", false},
                       Case{"sixteen greeted watchers that never read", true}}) {
    SCOPED_TRACE(c.name);
    Door door(node, Arguments());
    ASSERT_TRUE(door.WaitFor(kPressEnter));
    std::vector<int> peers;
    const std::string hello = watch::Encode(watch::WatcherHello{});
    for (int i = 0; i < 16; ++i) {
      int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
      ASSERT_EQ(::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      if (c.greeted) {
        ASSERT_EQ(::send(descriptor, hello.data(), hello.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(hello.size()));
      }
      peers.push_back(descriptor);
    }
    const auto connected = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // every place is held by now
    const std::string list = List();
    EXPECT_TRUE(Contains(list, "\n   1  John Doe")) << list;
    auto watcher = Watch();
    ASSERT_TRUE(watcher && watcher->HasPage());
    EXPECT_LT(Clock::now() - connected, std::chrono::seconds(5)) << "the sysop waited";
    // Those still held go at their limit, and the sysop's watcher stays.
    // Told by the hang-up alone: a peer that read would be a watcher that reads.
    for (int descriptor : peers) {
      bool closed = false;
      while (!closed && Clock::now() - connected < std::chrono::seconds(14)) {
        pollfd end{descriptor, POLLRDHUP, 0};
        closed = ::poll(&end, 1, 0) == 1 && (end.revents & (POLLRDHUP | POLLHUP)) != 0;
        if (!closed) watcher->Receive(200);
      }
      EXPECT_TRUE(closed) << "a peer is held past its limit";
      ::close(descriptor);
    }
    EXPECT_EQ(watcher->CurrentState(), WatchSession::State::kWaiting);
    AnswerBothPrompts(door);
  }
}

TEST_F(Watching, ManyDoorsStartedAtOnceOverStaleSocketsAreAllWatchable) {
  constexpr int kDoors = 12;
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Killed doors leave their sockets; these two are stale in every round.
    std::filesystem::remove(directory + "/node1.sock");
    std::filesystem::remove(directory + "/node2.sock");
    LeaveStaleSocket(directory + "/node1.sock");
    LeaveStaleSocket(directory + "/node2.sock");
    std::vector<std::unique_ptr<Door>> doors;
    for (int i = 0; i < kDoors; ++i) doors.push_back(std::make_unique<Door>(node, Arguments()));
    for (auto& door : doors) {
      ASSERT_TRUE(door->WaitFor(kPressEnter));
      EXPECT_FALSE(Contains(door->localScreen, "not watchable")) << door->localScreen;
    }
    std::string list = List();
    for (int n = 1; n <= kDoors; ++n) {
      EXPECT_TRUE(Contains(
          list, "\n" + std::string(n < 10 ? "   " : "  ") + std::to_string(n) + "  John Doe"))
          << list;
    }
    if (HasFailure()) break;
    doors.clear();  // killed outright
  }
}

TEST_F(Watching, TwoDoorsPublishAsTwoNodesAndALiveOneIsNeverDisplaced) {
  Door first(node, Arguments());
  ASSERT_TRUE(first.WaitFor(kPressEnter));
  Door second(node, Arguments());
  ASSERT_TRUE(second.WaitFor(kPressEnter));
  Door third(node, Arguments({"--node=1"}));
  ASSERT_TRUE(third.WaitFor(kPressEnter));
  std::string list = List();
  EXPECT_TRUE(Contains(list, "\n   1  John Doe")) << list;
  EXPECT_TRUE(Contains(list, "\n   2  John Doe")) << list;
  EXPECT_FALSE(Contains(list, "\n   3 ")) << list;
  AnswerBothPrompts(third);
  EXPECT_TRUE(Contains(third.localScreen, "node 1 is already published by a running door"))
      << third.localScreen;
  EXPECT_TRUE(Exists(socket)) << "the first door keeps its socket";
  AnswerBothPrompts(first);
  AnswerBothPrompts(second);
  EXPECT_EQ(List(), "No node is running in " + directory + ".\n");
}

// The watcher's terminal: the command in an 80x25 pane, the tmux server's
// socket in the node's directory.
class WatcherPane : public TmuxPane {
 public:
  WatcherPane(const Node& node, const std::string& command)
      : TmuxPane(node.dir.path().string(), node.dir.path().string(),
                 "env TERM=screen LANG=C.UTF-8 PS1='$ ' sh -c " +
                     ShellQuoted(command + "; echo exit-$?; sleep 60")) {}
};

class Attaching : public Watching {
 protected:
  void SetUp() override {
    if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    Watching::SetUp();
  }
  std::string Command(const std::string& extra = "") const {
    return ShellQuoted(BRINVALE_BINARY) + " watch 1 --watch-dir=" + ShellQuoted(directory) + extra;
  }
};

TEST_F(Attaching, ShowsTheNodeLiveAndDetachesOnControlBracket) {
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  WatcherPane pane(node, Command());
  ASSERT_TRUE(pane.WaitForText(kPressEnter)) << pane.Screen();
  std::string screen = pane.Screen();
  EXPECT_TRUE(Contains(screen, "┌─[Brinvale Version 1.10]─")) << screen;
  EXPECT_TRUE(Contains(screen, "KP:")) << "the status bar comes along:\n" << screen;
  EXPECT_TRUE(Contains(screen, "38400")) << screen;

  pane.Key("Enter");  // read-only: the door must not take it
  EXPECT_TRUE(Contains(List(), "callers\n"));
  door.Press("\r");
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  EXPECT_TRUE(pane.WaitForText("Baud Rates:")) << pane.Screen();

  pane.Key("C-]");
  ASSERT_TRUE(pane.WaitForText("exit-0")) << pane.Screen();
  screen = pane.Screen();
  EXPECT_TRUE(Contains(screen, "Detached from node 1.")) << screen;
  EXPECT_TRUE(Contains(screen, "Baud Rates:")) << "the last page stays:\n" << screen;
  EXPECT_TRUE(Contains(List(), "statistics\n")) << "the pane's Enter never reached the door";
  door.Press("\r");
  EXPECT_EQ(door.Finish(), 0);
}

TEST_F(Attaching, WithKeysTheSysopTypesForTheDoorAndSeesItsEnd) {
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  WatcherPane pane(node, Command(" --keys"));
  ASSERT_TRUE(pane.WaitForText(kPressEnter)) << pane.Screen();
  pane.Key("Enter");
  ASSERT_TRUE(door.WaitFor(kPressEnter)) << "the sysop's Enter answered the prompt";
  ASSERT_TRUE(pane.WaitForText("Baud Rates:")) << pane.Screen();
  pane.Key("Enter");
  EXPECT_EQ(door.Finish(), 0);
  ASSERT_TRUE(pane.WaitForText("exit-0")) << pane.Screen();
  std::string screen = pane.Screen();
  EXPECT_TRUE(Contains(screen, "Node 1 has ended.")) << screen;
  EXPECT_TRUE(Contains(screen, "Baud Rates:")) << "the last page stays:\n" << screen;
}

TEST_F(Attaching, NoDoorOnTheNodeIsAClearError) {
  WatcherPane pane(node, Command());
  ASSERT_TRUE(pane.WaitForText("exit-1")) << pane.Screen();
  EXPECT_TRUE(Contains(pane.Screen(), "brinvale watch 1: ")) << pane.Screen();
}

TEST_F(Attaching, AReadOnlyWatcherThatTypesIsToldHowToType) {
  Door door(node, Arguments());
  ASSERT_TRUE(door.WaitFor(kPressEnter));
  WatcherPane pane(node, Command());
  ASSERT_TRUE(pane.WaitForText(kPressEnter)) << pane.Screen();
  EXPECT_FALSE(Contains(pane.Screen(), "--keys")) << "nothing before a key is typed";
  pane.Key("x");
  ASSERT_TRUE(pane.WaitForText("brinvale watch 1 --keys lets you type.")) << pane.Screen();
  EXPECT_TRUE(pane.WaitForText("KP:")) << "the status bar comes back:\n" << pane.Screen();
  pane.Key("C-]");
  ASSERT_TRUE(pane.WaitForText("exit-0")) << pane.Screen();
  AnswerBothPrompts(door);
}

}  // namespace
