// Signals as the door takes them: noted by the handler, acted on at a wait.

#include "platform/seam/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <vector>

#include "platform/seam/seam.h"

namespace {

std::vector<int> seen;

class Signals : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    platform::UseClock(nullptr);  // the real clock: its waits must notice a signal
    platform::CatchSignals(platform::SignalActions{[] { seen.push_back(SIGHUP); },
                                                   [](int signal) { seen.push_back(signal); },
                                                   [] { seen.push_back(SIGWINCH); }});
  }
  void TearDown() override { platform::StopCatchingSignals(); }
};

TEST_F(Signals, AreActedOnAtTheNextLookNotInTheHandler) {
  for (int signal : {SIGHUP, SIGTERM, SIGINT, SIGWINCH}) {
    seen.clear();
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(seen.empty()) << "nothing runs inside the handler";
    platform::ActOnSignals();
    EXPECT_EQ(seen, std::vector<int>{signal});
    platform::ActOnSignals();
    EXPECT_EQ(seen.size(), 1u) << "each signal is acted on once";
  }
}

TEST_F(Signals, EndingWinsOverAHangUpThatCameWithIt) {
  ASSERT_EQ(::raise(SIGHUP), 0);
  ASSERT_EQ(::raise(SIGTERM), 0);
  platform::ActOnSignals();
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGHUP}));
}

TEST_F(Signals, SayWhetherAWaitShouldEndForThem) {
  struct Case {
    const char* what;
    std::vector<int> raised;
    bool endsAWait;
  };
  // SIGTERM and SIGINT end the process, which the fixture's action only notes.
  const std::vector<Case> cases = {
      {"none", {}, false},           {"a resize", {SIGWINCH}, false},
      {"a hang-up", {SIGHUP}, true}, {"a hang-up behind a resize", {SIGWINCH, SIGHUP}, true},
      {"an end", {SIGTERM}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    for (int signal : c.raised) ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(platform::ActOnSignals(), c.endsAWait);
    EXPECT_EQ(seen.size(), c.raised.size()) << "each was acted on";
  }
}

TEST_F(Signals, ManyResizesBeforeALookAreReadOnce) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(::raise(SIGWINCH), 0);
  platform::ActOnSignals();
  EXPECT_EQ(seen, std::vector<int>{SIGWINCH});
}

TEST_F(Signals, AResizeRestartsWhatItInterruptsAndStillWakesTheWait) {
  struct sigaction installed {};
  ASSERT_EQ(::sigaction(SIGWINCH, nullptr, &installed), 0);
  EXPECT_NE(installed.sa_flags & SA_RESTART, 0) << "a resize must not fail a file's read";
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &installed), 0);
  EXPECT_EQ(installed.sa_flags & SA_RESTART, 0);
  ASSERT_EQ(::raise(SIGWINCH), 0);
  auto start = std::chrono::steady_clock::now();
  platform::IdleWait(30);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(seen, std::vector<int>{SIGWINCH});
}

TEST_F(Signals, WakeTheDoorsWait) {
  ASSERT_GE(platform::SignalDescriptor(), 0);
  ASSERT_EQ(::raise(SIGTERM), 0);
  pollfd in{platform::SignalDescriptor(), POLLIN, 0};
  EXPECT_EQ(::poll(&in, 1, 0), 1);
  platform::IdleWait();  // returns at once: the pipe is readable
  EXPECT_EQ(seen, std::vector<int>{SIGTERM});
}

TEST_F(Signals, CutADelayShort) {
  ASSERT_EQ(::raise(SIGINT), 0);
  auto start = std::chrono::steady_clock::now();
  platform::Delay(60000);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(30)) << "the delay did not notice the signal";
  EXPECT_EQ(seen, std::vector<int>{SIGINT});
}

TEST(SignalsOff, LeaveNoPipeBehind) {
  platform::CatchSignals({});
  platform::StopCatchingSignals();
  EXPECT_EQ(platform::SignalDescriptor(), -1);
  platform::ActOnSignals();  // harmless with nothing caught
}

}  // namespace
