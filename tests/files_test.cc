#include "platform/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fixtures.h"

namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  fixture::TempDir directory;
};

TEST_F(Files, FindFileMatchesEveryComponentWithoutRegardToCase) {
  directory.MakeDirectory("Drop/Node1");
  directory.Write("Drop/Node1/DorInfo1.Def", "x");
  const std::string real = directory.PathOf("Drop/Node1/DorInfo1.Def");

  const std::vector<std::string> names = {
      "Drop\\Node1\\DorInfo1.Def",
      "DROP\\NODE1\\DORINFO1.DEF",
      "drop\\node1\\dorinfo1.def",
      "dRoP/NoDe1\\dOrInFo1.dEf",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::FindFile(directory.DosPathOf(name)), real);
  }
}

TEST_F(Files, FindFileResolvesARelativeNameFromTheCurrentDirectory) {
  directory.MakeDirectory("Drop");
  directory.Write("Drop/DorInfo1.Def", "x");
  const fs::path before = fs::current_path();
  fs::current_path(directory.PathOf(""));
  auto found = platform::FindFile("DROP\\DORINFO1.DEF");
  auto dotted = platform::FindFile(".\\drop\\..\\DROP\\dorinfo1.def");
  fs::current_path(before);

  EXPECT_EQ(found, "Drop/DorInfo1.Def");
  EXPECT_EQ(dotted, "./Drop/../Drop/DorInfo1.Def");
}

TEST_F(Files, FindFilePrefersTheExactNameAndOtherwiseTheFirstInSortedOrder) {
  directory.Write("name.txt", "lower");
  directory.Write("Name.txt", "mixed");
  directory.Write("NAME.TXT", "upper");

  EXPECT_EQ(platform::FindFile(directory.DosPathOf("name.txt")), directory.PathOf("name.txt"));
  EXPECT_EQ(platform::FindFile(directory.DosPathOf("Name.txt")), directory.PathOf("Name.txt"));
  EXPECT_EQ(platform::FindFile(directory.DosPathOf("NAME.TXT")), directory.PathOf("NAME.TXT"));
  // No exact match: the choice must not depend on the order of the directory.
  EXPECT_EQ(platform::FindFile(directory.DosPathOf("nAME.TXT")), directory.PathOf("NAME.TXT"));
}

TEST_F(Files, FindFileFindsOnlyRegularFiles) {
  directory.MakeDirectory("SUB");
  ASSERT_EQ(::mkfifo(directory.PathOf("PIPE").c_str(), 0644), 0);

  const std::vector<std::string> names = {"SUB", "sub", "PIPE", "pipe", "MISSING", "NOWHERE\\FILE"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::FindFile(directory.DosPathOf(name)), std::nullopt);
  }
  EXPECT_EQ(platform::FindFile(""), std::nullopt);
}

TEST_F(Files, CanOpenForReadWriteOnlyAWritableRegularFile) {
  directory.Write("PLAIN.DAT", "x");
  directory.Write("LOCKED.DAT", "x");
  fs::permissions(directory.PathOf("LOCKED.DAT"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  directory.MakeDirectory("FOLDER");

  struct Case {
    std::string name;
    bool openable;
  };
  const std::vector<Case> cases = {
      {directory.DosPathOf("PLAIN.DAT"), true},
      {directory.DosPathOf("plain.dat"), true},
      // Read-only even for a superuser, who could open it all the same.
      {directory.DosPathOf("LOCKED.DAT"), false},
      {directory.DosPathOf("MISSING.DAT"), false},
      {directory.DosPathOf("FOLDER"), false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::CanOpenForReadWrite(c.name), c.openable);
  }
}

TEST_F(Files, InputFileOpenGivesTheDosErrorNumbers) {
  directory.Write("THERE.DAT", "x");
  directory.MakeDirectory("FOLDER");
  ASSERT_EQ(::mkfifo(directory.PathOf("PIPE").c_str(), 0644), 0);

  struct Case {
    std::string name;
    int error;
  };
  const std::vector<Case> cases = {
      {directory.DosPathOf("THERE.DAT"), 0},
      {directory.DosPathOf("there.dat"), 0},
      {directory.DosPathOf("MISSING.DAT"), platform::kFileNotFound},
      {directory.DosPathOf("NOWHERE\\THERE.DAT"), platform::kPathNotFound},
      {directory.DosPathOf("FOLDER"), platform::kAccessDenied},
      {directory.DosPathOf("PIPE"), platform::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::InputFile file;
    EXPECT_EQ(file.Open(c.name), c.error);
    EXPECT_EQ(file.IsOpen(), c.error == 0);
  }
}

TEST_F(Files, InputFileReadsInFullChunksUntilTheEnd) {
  std::string bytes;
  for (int i = 0; i < 10'000; ++i) bytes += static_cast<char>(i * 7 % 256);
  directory.Write("DATA.BIN", bytes);

  platform::InputFile file;
  ASSERT_EQ(file.Open(directory.DosPathOf("data.bin")), 0);
  std::vector<std::size_t> counts;
  std::string back;
  std::uint8_t buffer[4096];
  for (;;) {
    int error = -1;
    std::size_t count = file.Read(buffer, sizeof buffer, error);
    ASSERT_EQ(error, 0);
    counts.push_back(count);
    if (count == 0) break;
    back.append(reinterpret_cast<const char*>(buffer), count);
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{4096, 4096, 1808, 0}));
  EXPECT_EQ(back, bytes);

  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(Files, InputFileMovesItsOpenFile) {
  directory.Write("DATA.BIN", "abc");
  platform::InputFile first;
  ASSERT_EQ(first.Open(directory.DosPathOf("DATA.BIN")), 0);

  platform::InputFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state matters
  ASSERT_TRUE(second.IsOpen());

  std::uint8_t buffer[8];
  int error = -1;
  EXPECT_EQ(second.Read(buffer, sizeof buffer, error), 3u);
  EXPECT_EQ(error, 0);
}

}  // namespace
