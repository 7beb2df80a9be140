/*
 * Drives the platform seam through page views, wake sources, timed waits, process endings, sysop
 * notes and the heap guard, and checks what each leaves behind. Most tests stand on the DoorTest
 * fixture, whose line and clock are fakes: waits are judged by what the clock recorded, not by
 * real sleeping. Views and wake sources are registered by address with the seam's free functions,
 * so a test has to remove or end them before its locals go out of scope. Endings are run inside
 * ExitCodeOf, which hands the exit code back so that the same test can go on and inspect the
 * result.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "platform/seam/seam.h"
#include "tests/support/fakes.h"
#include "tests/support/sanitizers.h"

namespace {

// Records what it was shown, as the page's first row at each moment.
class RecordingView final : public platform::PageView {
 public:
  // Rows are copied at the moment of the call, so later writes to the page do not change what was
  // recorded.
  std::vector<std::string> refreshed;
  std::vector<std::string> ended;
  // A view that answers true here shortens a long wait to one second; a test clears it to play a
  // screen nobody looks at.
  bool watched = true;
  bool Watched() const override { return watched; }
  void Refresh(const page::TextPage& page) override { refreshed.push_back(page.RowText(1)); }
  void End(const page::TextPage& page) override { ended.push_back(page.RowText(1)); }
};

class PlatformSeam : public DoorTest {};

TEST_F(PlatformSeam, ViewsSeeThePageAtWaitsNotPerByte) {
  RecordingView view;
  platform::AddPageView(&view);
  platform::AddPageView(&view);  // added once only
  page().Write("Hel");
  page().Write("lo");
  EXPECT_TRUE(view.refreshed.empty());
  platform::IdleWait();
  platform::Delay(10);
  // One entry comes from IdleWait and one from Delay. A view registered twice would have given
  // four, and a refresh for each write would have shown "Hel" first.
  EXPECT_EQ(view.refreshed, (std::vector<std::string>{"Hello", "Hello"}));
  platform::RemovePageView(&view);
  platform::IdleWait();
  EXPECT_EQ(view.refreshed.size(), 2u);
}

TEST_F(PlatformSeam, TheEndShowsTheLastPageOnceToEveryView) {
  RecordingView first, second;
  platform::AddPageView(&first);
  platform::AddPageView(&second);
  page().Write("Bye");
  EXPECT_EQ(ExitCodeOf([] { platform::EndProcess(3); }), 3);
  EXPECT_EQ(first.ended, std::vector<std::string>{"Bye"});
  EXPECT_EQ(second.ended, std::vector<std::string>{"Bye"});
  platform::IdleWait();  // views are gone once ended
  EXPECT_TRUE(first.refreshed.empty());
}

TEST_F(PlatformSeam, WakeSourcesRunWhenTheirDescriptorWokeTheWaitUntilRemoved) {
  // Static, so that the handler below can reach it without capturing anything; it outlives the
  // test and is therefore cleared before use.
  static std::vector<int*> runs;
  runs.clear();
  int first[2], second[2];
  ASSERT_EQ(::pipe(first), 0);
  ASSERT_EQ(::pipe(second), 0);
  int context = 7, other = 8;
  auto handler = [](void* c) { runs.push_back(static_cast<int*>(c)); };
  // Two descriptors of one server share its handler and context.
  platform::AddWakeSource(first[0], handler, &context);
  platform::AddWakeSource(second[0], handler, &context);
  platform::IdleWait();
  EXPECT_TRUE(runs.empty()) << "a handler ran for a wait that nothing woke";
  ASSERT_EQ(::write(first[1], "x", 1), 1);
  ASSERT_EQ(::write(second[1], "x", 1), 1);
  platform::IdleWait();
  EXPECT_EQ(runs, std::vector<int*>{&context}) << "once, however many of its descriptors woke";
  // Adding a descriptor again replaces its context. The bytes in both pipes are never read, so
  // both stay readable: with first[0] removed, the next wait must run the handler for &other
  // alone.
  platform::AddWakeSource(second[0], handler, &other);
  platform::RemoveWakeSource(first[0]);
  platform::IdleWait();
  EXPECT_EQ(runs, (std::vector<int*>{&context, &other}));
  platform::RemoveWakeSource(second[0]);
  platform::IdleWait();
  EXPECT_EQ(runs.size(), 2u);
  for (int d : {first[0], first[1], second[0], second[1]}) ::close(d);
}

TEST_F(PlatformSeam, AWaitLastsAsLongAsAskedOnlyWhenNobodyLooks) {
  RecordingView view;
  platform::IdleWait(40);
  platform::AddPageView(&view);
  platform::IdleWait(40);
  view.watched = false;
  platform::IdleWait(40);
  platform::RemovePageView(&view);
  line.ticks = true;
  platform::IdleWait(40);
  EXPECT_EQ(clock.waitSeconds, (std::vector<int>{40, 1, 40, 1}));
}

TEST_F(PlatformSeam, AWaitAfterTheCallerVanishedDoesNotSleep) {
  platform::IdleWait();
  EXPECT_EQ(clock.idleWaits, 1);
  line.dropOnDrain = true;
  platform::IdleWait();
  // The second wait finds the caller gone before it gets to the clock, so the count stays at 1.
  EXPECT_EQ(clock.idleWaits, 1);
}

TEST_F(PlatformSeam, ACallerVanishingDuringOutputEndsTheKeyWaitAtOnce) {
  OpenRemote();
  line.dropOnDrain = true;
  DoorWrite("Hello");
  EXPECT_EQ(ExitCodeOf([] { DoorGetKey(); }), 0);
  EXPECT_EQ(clock.idleWaits, 0);
}

// What NoteForSysop writes to standard error, caught on a pipe.
std::string NoteWritten(std::string_view line) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  // Keeps the real standard error open under another number, so it can be put back once the note
  // is written.
  int saved = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  platform::NoteForSysop(line);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(ends[1]);
  std::string got;
  char buffer[256];
  ssize_t n;
  // The read ends only when no write end is left open, which is why standard error is restored and
  // ends[1] closed first. Nothing reads while the note is written, so it has to fit in the pipe's
  // buffer.
  while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
    got.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  return got;
}

TEST(SysopNote, GoesToStandardErrorOnlyWhenNothingElseShowsItAndItIsNotTheCaller) {
  struct Case {
    const char* name;
    bool stderrIsSafe;
    bool displayShown;
    std::string expected;
  };
  // Of the four combinations only a safe standard error with no display gives output: byte FE
  // comes out as three bytes of UTF-8, and a newline is added.
  const std::vector<Case> cases = {
      {"no display", true, false, "\xE2\x96\xA0 Cannot Find DORINFO1.DEF\n"},
      {"a display shows it", true, true, ""},
      {"standard error is the caller", false, false, ""},
      {"both", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SetShowPageOnExit(c.stderrIsSafe);
    platform::SetSysopDisplayShown(c.displayShown);
    EXPECT_EQ(NoteWritten("\xFE Cannot Find DORINFO1.DEF"), c.expected);
  }
  // Both settings outlast the test, so they are put back for those that follow.
  platform::SetShowPageOnExit(false);
  platform::SetSysopDisplayShown(false);
}

// A failed allocation anywhere ends through the run-time error stop.

class HeapGuard : public DoorTest {
 protected:
  void TearDown() override {
    // The new-handler belongs to the whole process; left in place it would act in later tests too.
    std::set_new_handler(nullptr);
    DoorTest::TearDown();
  }
};

TEST_F(HeapGuard, AnAllocationThatCannotBeMetIsRunTimeError203) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator ends the process itself";
  platform::GuardHeap();
  // Far more than any machine has, so the allocation fails at once.
  const std::size_t impossible = std::size_t{1} << 50;
  // The operators are called directly because a compiler may drop a matching new and delete
  // expression, and then nothing would be allocated or fail.
  const int code = ExitCodeOf([&] { ::operator delete(::operator new(impossible)); });
  EXPECT_EQ(code, 203);
  EXPECT_NE(platform::Page().Dump().find("Runtime error 203: Heap overflow error"),
            std::string::npos)
      << platform::Page().Dump();
  // The reserve that carried the stop is taken again for the next one.
  platform::GuardHeap();
  EXPECT_EQ(ExitCodeOf([&] { ::operator delete(::operator new(impossible)); }), 203);
}

}  // namespace
