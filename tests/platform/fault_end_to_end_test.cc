// The built door on a line that fails and on a busy machine: a caller who
// hangs up at any point, one who floods the line, and many doors at once on
// a caller log that the BBS is still writing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"

namespace {

using program_run::kPressEnter;
using Result = program_run::Outcome;

// The door on the node with the caller on a socket, behaving as told;
// `lineBuffer` shrinks the socket's buffers.
Result RunDoor(const Node& node, const program_run::Conversation& talk = {},
               std::optional<int> lineBuffer = std::nullopt) {
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = {"node1", "--dump-screen"};
  launch.directory = node.dir.path();
  launch.lineBuffer = lineBuffer;
  return program_run::Run(launch, talk);
}

std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

TEST(LineFault, CallerHangingUpAtAnyPointEndsTheDoorAtOnceWithLostCarrier) {
  Node node;
  // Pauses mid-session, and screens larger than the line holds, so a caller
  // may hang up while the door is still writing.
  node.calls = NumberedCalls(40);
  for (fixture::Call& call : node.calls) {
    call.name.resize(35, 'n');
    call.city.resize(25, 'c');
  }
  node.Write();
  const Result whole = RunDoor(node);
  ASSERT_EQ(whole.exitCode, 0);
  ASSERT_EQ(whole.prompts, 4);
  // Past the start of the last prompt the caller could not answer it: every
  // cut-off below leaves the door waiting or writing.
  const std::size_t lastPrompt = whole.callerBytes.rfind(kPressEnter);
  ASSERT_NE(lastPrompt, std::string::npos);

  struct HangUp {
    std::size_t after;  // bytes of output the caller has seen
    bool stopsReading;  // half-closed instead of closed
  };
  std::vector<HangUp> hangUps;
  const std::size_t points = 20;
  for (std::size_t i = 0; i < points; ++i) {
    hangUps.push_back({1 + i * (lastPrompt + kPressEnter.size() - 2) / (points - 1), false});
  }
  // Right after answering a prompt, the door writes a whole screen to a line
  // that is gone, or that no longer reads (where nothing is left to write a
  // half-closed line looks like a caller who is still there).
  for (const std::string& prompt : {program_run::kPause, kPressEnter}) {
    for (std::size_t at = whole.callerBytes.find(prompt); at < lastPrompt;
         at = whole.callerBytes.find(prompt, at + 1)) {
      hangUps.push_back({at + prompt.size(), false});
      hangUps.push_back({at + prompt.size(), true});
    }
  }
  ASSERT_EQ(hangUps.size(), points + 6);
  std::vector<std::future<Result>> runs;
  for (const HangUp& hangUp : hangUps) {
    program_run::Conversation talk;
    talk.hangUpAfter = hangUp.after;
    talk.shutDownOnHangUp = hangUp.stopsReading;
    // The smallest buffer the system allows.
    runs.push_back(std::async(std::launch::async, RunDoor, std::cref(node), talk, 1));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(std::string(hangUps[i].stopsReading ? "stopped reading" : "hung up") + " after " +
                 std::to_string(hangUps[i].after) + " of " +
                 std::to_string(whole.callerBytes.size()) + " bytes");
    const Result run = runs[i].get();
    ASSERT_EQ(run.setupError, "");
    EXPECT_FALSE(run.timedOut) << "the door did not notice the caller had gone";
    EXPECT_NE(run.signal, SIGPIPE) << "killed by writing to the closed line";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.secondsAfterHangUp, 0.0);
    EXPECT_LT(run.secondsAfterHangUp, 1.0) << "the door must not wait on a dead line";
    EXPECT_NE(run.localScreen.find("* Lost Carrier!"), std::string::npos) << run.localScreen;
  }
}

std::string Repeated(const std::string& pattern, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += pattern;
  bytes.resize(size);
  return bytes;
}

TEST(LineFault, FloodAtAPromptTakesOnlyOneKeyPerPrompt) {
  const std::size_t size = 8u << 20;
  std::mt19937 random(1);
  std::string noise(size, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  const struct {
    const char* name;
    std::string bytes;
  } floods[] = {
      {"random bytes", noise},
      {"0FFh", std::string(size, '\xFF')},
      {"escape sequences", Repeated("\x1B[A\x1B[2J\x1B[6n\x1BOP\x1B[?1049h", size)},
  };
  Node node;
  node.Write();
  const Result calm = RunDoor(node);
  ASSERT_EQ(calm.exitCode, 0);
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    program_run::Conversation talk;
    talk.flood = flood.bytes;
    const Result run = RunDoor(node, talk);
    ASSERT_EQ(run.setupError, "");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << run.localScreen;
    // Both screens, each answered by the flood's first key, and no more.
    EXPECT_EQ(run.prompts, 2);
    auto screens = program_run::ScreensAtPrompts(run.callerBytes);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(screens[1][10].find("Total Time Used:"), std::string::npos) << screens[1][10];
    EXPECT_TRUE(run.callerBytes == calm.callerBytes) << "the flood changed what the caller sees";
    // The door reads its keys as it needs them; what the line accepted is
    // the socket's buffer and one read, not the flood.
    EXPECT_LT(run.floodTaken, std::size_t{2} << 20);
  }
}

// Another process appends whole records, one write each, as a BBS logs
// calls, until the returned descriptor is closed or a bound is reached.
int StartAppender(const std::string& log, int first, pid_t& appender) {
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return -1;
  appender = ::fork();
  if (appender == 0) {
    ::close(stop[1]);
    int descriptor = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    pollfd told{stop[0], POLLIN, 0};
    for (int n = first; descriptor >= 0 && n < first + 600 && ::poll(&told, 1, 10) == 0; ++n) {
      std::string record = fixture::LastCallBytes(NumberedCall(n));
      if (::write(descriptor, record.data(), record.size()) !=
          static_cast<ssize_t>(record.size())) {
        break;
      }
    }
    ::_exit(0);
  }
  ::close(stop[0]);
  return stop[1];
}

TEST(Load, TwoHundredDoorsReadTheCallerLogWhileTheBbsAppendsToIt) {
  Node node;
  const int initialCalls = 30;
  node.calls = NumberedCalls(initialCalls);
  node.Write();
  const std::string log = node.dir.PathOf("bbs/LASTCALL.BBS");
  // Started before any other thread, so the fork copies only this one.
  pid_t appender = -1;
  const int stopAppending = StartAppender(log, initialCalls + 1, appender);
  ASSERT_GE(stopAppending, 0);
  ASSERT_GT(appender, 0);

  const int doors = 200;
  std::vector<std::future<Result>> runs;
  program_run::Conversation talk;
  talk.secondsAllowed = 120;
  for (int i = 0; i < doors; ++i) {
    runs.push_back(
        std::async(std::launch::async, RunDoor, std::cref(node), talk, std::optional<int>{}));
  }
  std::vector<Result> results;
  for (auto& run : runs) results.push_back(run.get());
  ::close(stopAppending);
  int status = 0;
  ::waitpid(appender, &status, 0);
  EXPECT_GT(std::filesystem::file_size(log), initialCalls * fixture::lastcall::kSize)
      << "the log must grow while the doors read it";

  // A listed call: its number, then "Caller N" and "City N" of the same N; a
  // record read half old, half new would break the match.
  const std::regex listed(R"(^[^ ]* +(\d+) +Caller (\d+) +City (\d+)( |$))");
  for (int i = 0; i < doors; ++i) {
    SCOPED_TRACE("door " + std::to_string(i));
    const Result& run = results[static_cast<std::size_t>(i)];
    ASSERT_EQ(run.setupError, "");
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.signal, 0);
    ASSERT_EQ(run.exitCode, 0) << run.localScreen;
    auto screens = program_run::ScreensAtPrompts(run.callerBytes);
    ASSERT_GE(screens.size(), 3u);
    const auto& statistics = screens.back();
    EXPECT_NE(statistics[3].find("Baud Rates:"), std::string::npos) << statistics[3];
    EXPECT_NE(statistics[10].find("Total Time Used:"), std::string::npos) << statistics[10];
    // The statistics screen comes last: nothing is listed after it begins.
    const std::size_t statisticsStart = run.callerBytes.find("Baud Rates:");
    ASSERT_NE(statisticsStart, std::string::npos);
    EXPECT_EQ(run.callerBytes.find("Caller", statisticsStart), std::string::npos);
    EXPECT_EQ(Count(run.callerBytes, "Baud Rates:"), 1u);
    int expectedNumber = 1;
    for (std::size_t s = 0; s + 1 < screens.size(); ++s) {
      for (int row = 5; row <= 22; ++row) {
        const std::string& text = screens[s][static_cast<std::size_t>(row - 1)];
        if (text.find("Caller") == std::string::npos) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, listed)) << "torn row: " << text;
        // The number column is two wide; the name's leading blanks cover the rest.
        EXPECT_EQ(m[1], std::to_string(expectedNumber).substr(0, 2)) << text;
        EXPECT_EQ(m[2], std::to_string(expectedNumber)) << text;
        EXPECT_EQ(m[3], m[2]) << text;
        ++expectedNumber;
      }
    }
    EXPECT_GT(expectedNumber, initialCalls) << "every call logged before the start is listed";
    const auto& last = screens[screens.size() - 2];
    bool current = false;
    for (const std::string& text : last) current |= text.find("John Doe") != std::string::npos;
    EXPECT_TRUE(current) << "the callers screen ends with the caller on line";
  }
}

}  // namespace
