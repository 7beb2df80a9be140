#include "kit/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/sysop_keys.h"
#include "platform/line/fd_line.h"
#include "platform/seam/system_log.h"
#include "tests/support/fakes.h"

namespace {

constexpr std::uint8_t kF2 = 60;
constexpr std::uint8_t kF4 = 62;
constexpr std::uint8_t kF10 = 68;
constexpr std::uint8_t kEscape = 27;

class DoorRunProgramTest : public DoorTest {
 protected:
  FakePrograms programs;
  FakeProgram& program = programs.program;
  FakeNoteLog log;

  void SetUp() override {
    DoorTest::SetUp();
    platform::UseNoteLog(&log);
    platform::UsePrograms(&programs);
  }
  void TearDown() override {
    platform::UsePrograms(nullptr);
    platform::UseNoteLog(nullptr);
    DoorTest::TearDown();
  }
  void PressScan(std::uint8_t scan) {
    keyboard.keys.push_back(0);
    keyboard.keys.push_back(scan);
  }
  // A program that never ends by itself, however long the door waits.
  void RunsForEver() {
    program.onRead = [](FakeProgram&) {};
  }
};

using ProgramOnTheLine = DoorRunProgramTest;

TEST_F(ProgramOnTheLine, RelaysBothWaysAndGivesTheProgramsExitCode) {
  OpenRemote();
  line.Queue(std::string("rz\r\0\xFF\x18", 6));
  program.output = {
      "**\x18"
      "B01",
      std::string("\xFF\0\x11", 3)};
  program.onRead = [](FakeProgram& p) {
    if (p.output.empty()) p.Exit(3);
  };
  const DoorProgramRun run = DoorRunProgram("sz", {"-q", "OFFER.BIN"}, "files");
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_FALSE(run.endedByDoor);
  EXPECT_TRUE(program.ends.empty());
  EXPECT_EQ(programs.asked, (std::vector<std::string>{"sz", "-q", "OFFER.BIN", "files"}));
  EXPECT_EQ(program.received, std::string("rz\r\0\xFF\x18", 6));
  EXPECT_EQ(line.sent, std::string("**\x18"
                                   "B01\xFF\0\x11",
                                   9));
  EXPECT_NE(log.Texts().find("Running sz on the caller's line (process 4242)"), std::string::npos)
      << log.Texts();
}

TEST_F(ProgramOnTheLine, SaysWhyAProgramCouldNotStart) {
  OpenRemote();
  programs.refusal = "cannot run nothere: No such file or directory";
  const DoorProgramRun run = DoorRunProgram("nothere", {});
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.why, programs.refusal);
  EXPECT_EQ(line.sent, "");
}

TEST_F(ProgramOnTheLine, HandsNothingOverOnALocalSession) {
  OpenLocal();
  const DoorProgramRun run = DoorRunProgram("sz", {});
  EXPECT_FALSE(run.started);
  EXPECT_EQ(programs.starts, 0);
}

// The real line on a socket, as a telnet or plain caller reaches the door.
struct Crossing {
  const char* what;
  bool telnet;
  platform::Charset charset;
  std::vector<std::string> fromCaller;  // each piece in a read of its own
  std::string programGets;
  std::vector<std::string> fromProgram;  // each piece in a read of its own
  std::string callerGets;
};

void PrintTo(const Crossing& crossing, std::ostream* out) {
  *out << crossing.what;
}

class ProgramRelay : public DoorRunProgramTest, public testing::WithParamInterface<Crossing> {
 protected:
  int caller = -1;
  std::unique_ptr<platform::FdLine> fdLine;

  void SetUp() override {
    DoorRunProgramTest::SetUp();
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    caller = ends[1];
    ::fcntl(caller, F_SETFL, O_NONBLOCK);
    platform::LineSetup setup;
    setup.telnet = GetParam().telnet;
    setup.charset = GetParam().charset;
    fdLine = std::make_unique<platform::FdLine>(ends[0], ends[0], setup);
    platform::UseLine(fdLine.get());
  }
  void TearDown() override {
    DoorRunProgramTest::TearDown();
    fdLine.reset();
    ::close(caller);
  }
  std::string Received() {
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(caller, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

TEST_P(ProgramRelay, UndoesAndRedoesOnlyTelnet) {
  const Crossing& crossing = GetParam();
  OpenRemote();
  fdLine->Drain();
  (void)Received();  // the line's opening offer
  std::size_t sent = 0;
  Send(crossing.fromCaller[sent++]);
  program.output.assign(crossing.fromProgram.begin(), crossing.fromProgram.end());
  program.onRead = [&](FakeProgram& p) {
    // The next piece arrives once the door has taken the one before.
    if (sent < crossing.fromCaller.size()) {
      Send(crossing.fromCaller[sent++]);
    } else if (p.output.empty() && p.received.size() >= crossing.programGets.size()) {
      p.Exit(0);
    }
    ASSERT_LT(p.reads, 100) << "the door never gave the program " << crossing.programGets.size()
                            << " bytes: " << p.received.size();
  };
  const DoorProgramRun run = DoorRunProgram("sz", {});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(program.received, crossing.programGets);
  EXPECT_EQ(Received(), crossing.callerGets);
}

const std::string kIac = "\xFF";
// The client says it will send its environment, which the door refuses.
const std::string kWillEnviron = "\xFF\xFB\x27";
const std::string kDontEnviron = "\xFF\xFE\x27";

INSTANTIATE_TEST_SUITE_P(Lines, ProgramRelay,
                         testing::Values(Crossing{"TelnetDoubledIacIsOneByte",
                                                  true,
                                                  platform::Charset::kCp437,
                                                  {"A" + kIac + kIac + "B"},
                                                  "A" + kIac + "B",
                                                  {},
                                                  ""},
                                         Crossing{"TelnetDoubledIacSplitAcrossReads",
                                                  true,
                                                  platform::Charset::kCp437,
                                                  {"A" + kIac, kIac + "B"},
                                                  "A" + kIac + "B",
                                                  {},
                                                  ""},
                                         Crossing{"TelnetNegotiationAnsweredNotPassed",
                                                  true,
                                                  platform::Charset::kCp437,
                                                  {"A" + kWillEnviron + "B"},
                                                  "AB",
                                                  {},
                                                  kDontEnviron},
                                         Crossing{"TelnetCarriageReturnNulIsACarriageReturn",
                                                  true,
                                                  platform::Charset::kCp437,
                                                  {std::string("\r\0x", 3)},
                                                  "\rx",
                                                  {},
                                                  ""},
                                         Crossing{"TelnetProgramsIacDoubledAcrossPieces",
                                                  true,
                                                  platform::Charset::kCp437,
                                                  {"go"},
                                                  "go",
                                                  {"x" + kIac, kIac + "y"},
                                                  "x" + kIac + kIac + kIac + kIac + "y"},
                                         Crossing{"PlainBytesPassAsTheyAre",
                                                  false,
                                                  platform::Charset::kCp437,
                                                  {std::string("\xFF\0\r\x8D", 4)},
                                                  std::string("\xFF\0\r\x8D", 4),
                                                  {"\xFF\x18", "\x80"},
                                                  "\xFF\x18\x80"},
                                         Crossing{"Utf8LineNeitherDecodesNorEncodes",
                                                  false,
                                                  platform::Charset::kUtf8,
                                                  {"\xC3\xA9\xB0"},
                                                  "\xC3\xA9\xB0",
                                                  {"\xB0\xDB"},
                                                  "\xB0\xDB"}),
                         [](const testing::TestParamInfo<Crossing>& crossing) {
                           return std::string(crossing.param.what);
                         });

TEST_F(ProgramOnTheLine, TheTimeLimitEndsTheProgramWithSigtermThenTakesTheTimeUpPath) {
  OpenRemote(90);
  RunsForEver();
  const std::int64_t start = clock.milliseconds;
  EXPECT_EQ(ExitCodeOf([] { (void)DoorRunProgram("sz", {}); }), 0);
  ASSERT_EQ(program.ends.size(), 1u);
  EXPECT_FALSE(program.ends[0].hungUp);
  EXPECT_GT(program.ends[0].graceMs, 0);
  EXPECT_LE(program.ends[0].graceMs, 1000);
  // Ended when the time ran out, not a wait later.
  EXPECT_GE(clock.milliseconds - start, 90'000);
  EXPECT_LE(clock.milliseconds - start, 91'000);
  EXPECT_NE(line.sent.find("Daily time limit has been exceeded"), std::string::npos) << line.sent;
  EXPECT_NE(log.Texts().find("sz was ended by the door as the time ran out"), std::string::npos)
      << log.Texts();
}

TEST_F(ProgramOnTheLine, ATimeUpHookThatGivesTimeBackLetsTheDoorGoOn) {
  OpenRemote(30);
  RunsForEver();
  DoorState.OnTimeUp = [] { DoorState.SecondsLeft = 600; };
  const DoorProgramRun run = DoorRunProgram("sz", {});
  EXPECT_TRUE(run.endedByDoor);
  EXPECT_EQ(run.exitCode, program.codeWhenEnded);
  EXPECT_EQ(program.ends.size(), 1u);
  EXPECT_EQ(DoorState.SecondsLeft, 600);
}

TEST_F(ProgramOnTheLine, AHangUpEndsTheProgramAsAHangUpThenTheDoor) {
  OpenRemote();
  RunsForEver();
  clock.InSeconds(5, [this] { line.carrier = false; });
  const std::int64_t start = clock.milliseconds;
  EXPECT_EQ(ExitCodeOf([] { (void)DoorRunProgram("sz", {}); }), 0);
  ASSERT_EQ(program.ends.size(), 1u);
  EXPECT_TRUE(program.ends[0].hungUp);
  EXPECT_LE(clock.milliseconds - start, 6'000);
  EXPECT_NE(log.Texts().find("sz was ended by the door as the caller hung up"), std::string::npos)
      << log.Texts();
  EXPECT_NE(log.Texts().find("lost carrier"), std::string::npos) << log.Texts();
}

TEST_F(ProgramOnTheLine, TheRunIsTimeOnLineButNoIdleTime) {
  OpenRemote(3600);
  DoorState.IdleLimit = 180;
  const std::int64_t start = clock.milliseconds;
  program.onRead = [&](FakeProgram& p) {
    if (clock.milliseconds - start >= 300'000) p.Exit(0);
  };
  EXPECT_EQ(DoorRunProgram("sz", {}).exitCode, 0);
  EXPECT_NEAR(DoorState.SecondsLeft, 3300, 1);
  EXPECT_EQ(DoorState.IdleSeconds, 0);
  // The next wait for a key neither charges the run again nor times out.
  keyboard.keys.push_back('a');
  EXPECT_EQ(DoorGetKey(), 'a');
  EXPECT_NEAR(DoorState.SecondsLeft, 3300, 1);
}

TEST_F(ProgramOnTheLine, TheSysopsKeysNeverReachTheProgramAndEscapeEndsIt) {
  UseSysopKeys(KitSysopKeys{});
  OpenRemote(3600);
  RunsForEver();
  keyboard.keys = {'x', 'y'};
  PressScan(kF4);  // the chat would write into the program's protocol
  PressScan(kF2);
  keyboard.keys.push_back(kEscape);
  const DoorProgramRun run = DoorRunProgram("sz", {});
  EXPECT_TRUE(run.endedBySysop);
  EXPECT_TRUE(run.endedByDoor);
  ASSERT_EQ(program.ends.size(), 1u);
  EXPECT_FALSE(program.ends[0].hungUp);
  EXPECT_EQ(program.received, "");
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(DoorState.SecondsLeft, 3600 + 5 * 60);
  EXPECT_FALSE(line.CarrierLost());
}

TEST_F(ProgramOnTheLine, TheSysopsHangUpKeyEndsTheProgramBeforeTheDoor) {
  UseSysopKeys(KitSysopKeys{});
  OpenRemote();
  RunsForEver();
  clock.InSeconds(3, [this] { PressScan(kF10); });
  EXPECT_EQ(ExitCodeOf([] { (void)DoorRunProgram("sz", {}); }), 0);
  EXPECT_EQ(program.ends.size(), 1u);
  EXPECT_NE(line.sent.find("The sysop has ended your call"), std::string::npos) << line.sent;
}

int wakes = 0;
void CountWake(void* context) {
  char byte;
  (void)!::read(*static_cast<int*>(context), &byte, 1);
  ++wakes;
}

TEST_F(ProgramOnTheLine, AWatcherArrivingWhileTheProgramRunsIsServed) {
  OpenRemote();
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  wakes = 0;
  platform::AddWakeSource(pipeEnds[0], &CountWake, &pipeEnds[0]);
  program.onRead = [&](FakeProgram& p) {
    if (p.reads == 2) (void)!::write(pipeEnds[1], "w", 1);
    // Ends with 0 once the watcher was seen, or gives up with 9.
    if (wakes > 0) p.Exit(0);
    if (p.reads > 10) p.Exit(9);
  };
  const DoorProgramRun run = DoorRunProgram("sz", {});
  platform::RemoveWakeSource(pipeEnds[0]);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(wakes, 1);
}

}  // namespace
