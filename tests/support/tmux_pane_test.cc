// The shared pane helper's capture of what a pane's programs write.

#include "tests/support/tmux_pane.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/fixtures.h"

namespace {

TEST(TmuxPane, CaptureHoldsEveryByteUpToTheLastTextOnceItsWriterHasEnded) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  // Several megabytes in one burst, so the writer is still busy when the
  // pane already shows the end; read then, the capture would come short.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    fixture::TempDir dir;
    TmuxPane tmux(dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"});
    tmux.StartCapture();
    tmux.Line("seq 1 400000; echo exit-$?");
    ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
    std::optional<std::string> captured = tmux.EndCapture("exit-0");
    ASSERT_TRUE(captured) << "the capture never held the end";
    EXPECT_NE(captured->find("\r\n1\r\n2\r\n3\r\n"), std::string::npos);
    EXPECT_NE(captured->find("\r\n399999\r\n400000\r\nexit-0"), std::string::npos)
        << captured->substr(captured->size() > 200 ? captured->size() - 200 : 0);
    EXPECT_GE(std::count(captured->begin(), captured->end(), '\n'), 400000);
  }
}

// On a loaded machine the capture's writer may not even have started when
// the pane already shows the end: here its cat starts half a second late.
TEST(TmuxPane, CaptureWaitsForAWriterThatStartsLate) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir dir;
  dir.Write("bin/cat", "#!/bin/sh\nsleep 0.5\nexec /bin/cat \"$@\"\n");
  std::filesystem::permissions(dir.PathOf("bin/cat"), std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The tmux server, and so the capture's writer, find this cat first.
  ::setenv("PATH", (dir.PathOf("bin") + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  TmuxPane tmux(dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"});
  tmux.StartCapture();
  tmux.Line("echo captured-$((6 * 7)); echo exit-$?");
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  std::optional<std::string> captured = tmux.EndCapture("exit-0");
  ASSERT_TRUE(captured) << "the capture never held the end";
  EXPECT_NE(captured->find("captured-42\r\nexit-0"), std::string::npos) << *captured;
}

TEST(TmuxPane, CaptureThatNeverShowsTheLastTextGivesNothing) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  fixture::TempDir dir;
  TmuxPane tmux(dir.path().string(), TmuxPane::Shell{"TERM=screen LANG=C.UTF-8"});
  tmux.StartCapture();
  tmux.Line("echo exit-$?");
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Screen();
  EXPECT_EQ(tmux.EndCapture("never written", std::chrono::seconds(1)), std::nullopt);
}

}  // namespace
