/*
 * Checks an atomic file writer and a size-limited reader on real files in a temporary directory.
 * Both return an error text that is empty on success, so the tests compare it with "" or look for
 * a phrase in it. Written files are read back through a plain stream, so a fault in the reader
 * under test cannot hide one in the writer.
 */
#include "platform/files/file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileWriter, NewFileGetsTheBytesAndTheUmasksPermissions) {
  fixture::TempDir dir;
  // The umask belongs to the whole process, so it is put back before an ASSERT can leave the test.
  // Under 027, a requested mode of 0666 becomes 0640.
  mode_t saved = ::umask(027);
  std::string error = platform::WriteFileAtomically(dir.PathOf("new.cfg"), "abc", false);
  ::umask(saved);
  ASSERT_EQ(error, "");
  EXPECT_EQ(ReadBytes(dir.PathOf("new.cfg")), "abc");
  EXPECT_EQ(fs::status(dir.PathOf("new.cfg")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(FileWriter, WithoutReplaceAnExistingFileIsLeftAlone) {
  fixture::TempDir dir;
  std::string path = dir.Write("old.cfg", "old");
  std::string error = platform::WriteFileAtomically(path, "new", false);
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path), "old");
  // A single entry shows that the refused write left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileWriter, ReplacingKeepsTheOldModeAndWritesEveryByte) {
  fixture::TempDir dir;
  std::string path = dir.Write("old.cfg", "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  std::string big(200000, 'x');
  // The NUL catches contents handled as a C string, which would end at byte 123456.
  big[123456] = '\0';
  ASSERT_EQ(platform::WriteFileAtomically(path, big, true), "");
  EXPECT_EQ(ReadBytes(path), big);
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

TEST(FileWriter, ADirectoryIsNeverReplaced) {
  fixture::TempDir dir;
  dir.MakeDirectory("sub");
  std::string error = platform::WriteFileAtomically(dir.PathOf("sub"), "x", true);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(dir.PathOf("sub")));
}

TEST(FileWriter, ReadingStopsAtTheLimit) {
  fixture::TempDir dir;
  std::string path = dir.Write("big.cfg", std::string(5000, 'b'));
  std::string bytes;
  EXPECT_EQ(platform::ReadWholeFile(path, 5000, bytes), "");
  EXPECT_EQ(bytes.size(), 5000u);
  // The limit is inclusive: 5000 bytes pass at 5000 and fail at 4999.
  EXPECT_NE(platform::ReadWholeFile(path, 4999, bytes).find("over 4999 bytes"), std::string::npos);
  EXPECT_NE(platform::ReadWholeFile(dir.PathOf("none"), 10, bytes).find("cannot open"),
            std::string::npos);
}

}  // namespace
