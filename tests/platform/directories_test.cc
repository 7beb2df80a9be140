#include "platform/rendezvous/directories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>

#include "tests/support/fixtures.h"

namespace {

// How a step ended, whatever it made; each failing step must carry the
// system's number as well as its words, as the watch layer tells a missing
// directory from one it may not read by that number.
struct Outcome {
  bool done;
  int code;
  std::string why;
};

template <typename Made>
Outcome OutcomeOf(const platform::Result<Made>& result) {
  return {static_cast<bool>(result), result.Code(), result.Why()};
}

class Directories : public ::testing::Test {
 protected:
  fixture::TempDir dir;
};

TEST_F(Directories, AMissingNameIsLookedAtWithoutFailing) {
  platform::Result<platform::NameFacts> missing = platform::LookAt(dir.PathOf("nothing"));
  ASSERT_TRUE(missing) << missing.Why();
  EXPECT_EQ(missing->kind, platform::NameFacts::kMissing);

  dir.MakeDirectory("sub");
  platform::Result<platform::NameFacts> sub = platform::LookAt(dir.PathOf("sub"));
  ASSERT_TRUE(sub) << sub.Why();
  EXPECT_EQ(sub->kind, platform::NameFacts::kDirectory);
  EXPECT_NE(sub->inode, 0u);
}

TEST_F(Directories, ADirectoryThatExistsIsMadeAgainWithoutFailing) {
  ASSERT_TRUE(platform::MakeDirectory(dir.PathOf("run"), 0700));
  platform::Result<void> again = platform::MakeDirectory(dir.PathOf("run"), 0700);
  EXPECT_TRUE(again) << again.Why();
}

TEST_F(Directories, AListingHasEveryNameButTheDots) {
  dir.Write("b.msg", "x");
  dir.Write("a.msg", "y");
  dir.MakeDirectory("c");
  platform::Result<std::vector<std::string>> listed = platform::ListDirectory(dir.PathOf(""));
  ASSERT_TRUE(listed) << listed.Why();
  std::vector<std::string> names = *listed;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.msg", "b.msg", "c"}));
}

TEST_F(Directories, FailuresCarryTheSystemsNumberAndWords) {
  const std::string file = dir.Write("plain", "x");
  const std::string gone = dir.PathOf("gone");
  const std::string underFile = file + "/inside";
  struct Case {
    const char* step;
    Outcome outcome;
    std::errc cause;
  };
  const Case cases[] = {
      {"looking under a file", OutcomeOf(platform::LookAt(underFile)), std::errc::not_a_directory},
      {"making under a missing directory",
       OutcomeOf(platform::MakeDirectory(gone + "/deeper", 0700)),
       std::errc::no_such_file_or_directory},
      {"listing a missing directory", OutcomeOf(platform::ListDirectory(gone)),
       std::errc::no_such_file_or_directory},
      {"listing a file", OutcomeOf(platform::ListDirectory(file)), std::errc::not_a_directory},
      {"removing a name that is gone", OutcomeOf(platform::RemoveName(gone)),
       std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_FALSE(c.outcome.done);
    EXPECT_EQ(c.outcome.code, static_cast<int>(c.cause));
    EXPECT_EQ(c.outcome.why, std::make_error_code(c.cause).message());
  }
}

TEST_F(Directories, ANameRemovedIsGone) {
  const std::string path = dir.Write("note.msg", "x");
  platform::Result<void> removed = platform::RemoveName(path);
  ASSERT_TRUE(removed) << removed.Why();
  platform::Result<platform::NameFacts> after = platform::LookAt(path);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->kind, platform::NameFacts::kMissing);
}

}  // namespace
