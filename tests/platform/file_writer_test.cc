/*
 * Runs the atomic writer and the size-limited reader on real files in a temporary directory that
 * each test makes for itself. A test prepares a path, makes the call, then looks at what the disk
 * holds: bytes through a plain stream, permissions and entries through std::filesystem. Refused
 * calls are checked for their message as well as the false result.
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

// A path that cannot be opened gives an empty string, so a missing file shows up as a byte
// mismatch.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileWriter, NewFileGetsTheBytesAndTheUmasksPermissions) {
  fixture::TempDir dir;
  // 0666 masked by 027 leaves 0640, the mode expected below. The umask belongs to the whole
  // process, so it goes back before the first ASSERT, which could leave the test early.
  mode_t saved = ::umask(027);
  platform::Result<void> written =
      platform::WriteFileAtomically(dir.PathOf("new.cfg"), "abc", false);
  ::umask(saved);
  ASSERT_TRUE(written) << written.Why();
  EXPECT_EQ(ReadBytes(dir.PathOf("new.cfg")), "abc");
  EXPECT_EQ(fs::status(dir.PathOf("new.cfg")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(FileWriter, WithoutReplaceAnExistingFileIsLeftAlone) {
  fixture::TempDir dir;
  std::string path = dir.Write("old.cfg", "old");
  platform::Result<void> written = platform::WriteFileAtomically(path, "new", false);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.Why(), path + " already exists");
  EXPECT_EQ(ReadBytes(path), "old");
  // A temporary file left behind by the refused write would make this 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileWriter, ReplacingKeepsTheOldModeAndWritesEveryByte) {
  fixture::TempDir dir;
  std::string path = dir.Write("old.cfg", "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  std::string big(200000, 'x');
  // A write that treated the data as a C string would stop here, short of 200000 bytes.
  big[123456] = '\0';
  platform::Result<void> written = platform::WriteFileAtomically(path, big, true);
  ASSERT_TRUE(written) << written.Why();
  EXPECT_EQ(ReadBytes(path), big);
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

TEST(FileWriter, ADirectoryIsNeverReplaced) {
  fixture::TempDir dir;
  dir.MakeDirectory("sub");
  // Replacing is allowed here, so the refusal comes from what the path is, not from its existing.
  platform::Result<void> written = platform::WriteFileAtomically(dir.PathOf("sub"), "x", true);
  EXPECT_FALSE(written);
  EXPECT_NE(written.Why().find("not a regular file"), std::string::npos) << written.Why();
  EXPECT_TRUE(fs::is_directory(dir.PathOf("sub")));
}

TEST(FileWriter, ReadingStopsAtTheLimit) {
  fixture::TempDir dir;
  std::string path = dir.Write("big.cfg", std::string(5000, 'b'));
  platform::Result<std::string> whole = platform::ReadWholeFile(path, 5000);
  ASSERT_TRUE(whole) << whole.Why();
  EXPECT_EQ(*whole, std::string(5000, 'b'));
  // The limit is inclusive: 5000 bytes pass a limit of 5000, while 4999 gives an error and not a
  // shortened string.
  platform::Result<std::string> over = platform::ReadWholeFile(path, 4999);
  EXPECT_FALSE(over);
  EXPECT_EQ(over.Why(), path + " is over 4999 bytes");
  platform::Result<std::string> missing = platform::ReadWholeFile(dir.PathOf("none"), 10);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.Why(), "cannot open " + dir.PathOf("none") + ": No such file or directory");
}

}  // namespace
