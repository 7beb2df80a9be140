/*
 * Checks how DOS-style names, in whatever case and with backslashes, are resolved to files on a
 * case-sensitive disk, and how those files are then tested, opened and read. The fixture tests
 * build a small tree in a temporary directory and compare the answers with paths, error numbers
 * and bytes known from that setup. Where a return value cannot show the effect, the kernel is
 * asked: inotify tells how a file was opened, and /proc/self/maps tells whether a buffer's memory
 * is still held. Those two checks tie the tests to Linux.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest constructs the fixture anew for each test, so file names reused between tests do not
// meet.
class Files : public ::testing::Test {
 protected:
  fixture::TempDir directory;
};

TEST_F(Files, FindFileMatchesEveryComponentWithoutRegardToCase) {
  directory.MakeDirectory("Drop/Node1");
  directory.Write("Drop/Node1/DorInfo1.Def", "x");
  const std::string real = directory.PathOf("Drop/Node1/DorInfo1.Def");

  // The directory and file parts vary in case separately, and the last name mixes both separators,
  // so a lookup that folded only the final component would fail.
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
  // The current directory is shared by the whole process, so both lookups are made first and it is
  // restored before the results are compared.
  fs::current_path(directory.PathOf(""));
  auto found = platform::FindFile("DROP\\DORINFO1.DEF");
  auto dotted = platform::FindFile(".\\drop\\..\\DROP\\dorinfo1.def");
  fs::current_path(before);

  EXPECT_EQ(found, "Drop/DorInfo1.Def");
  // Only the case of real components is corrected; the "." and ".." steps stay in the result and
  // are not folded away.
  EXPECT_EQ(dotted, "./Drop/../Drop/DorInfo1.Def");
}

TEST_F(Files, FindFilePrefersTheExactNameAndOtherwiseTheFirstInSortedOrder) {
  // These are three separate files only where the file system distinguishes case. In byte order
  // capitals come first, NAME.TXT, Name.txt, name.txt, which is why the unmatched spelling
  // nAME.TXT must give NAME.TXT.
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

  // SUB and PIPE are asked for in both cases so that the exact match and the caseless match each
  // have to reject a non-regular file. The last name already fails at its directory.
  const std::vector<std::string> names = {"SUB", "sub", "PIPE", "pipe", "MISSING", "NOWHERE\\FILE"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::FindFile(directory.DosPathOf(name)), std::nullopt);
  }
  EXPECT_EQ(platform::FindFile(""), std::nullopt);
}

TEST_F(Files, LeadsInsideOnlyWhereTheFileReallyIs) {
  directory.Write("home/a.txt", "a");
  directory.Write("home/sub/b.txt", "b");
  // "homely" begins with "home", so a containment check that compared bare string prefixes would
  // wrongly accept this file.
  directory.Write("homely/c.txt", "c");
  // A relative link target is resolved from the directory holding the link: from home,
  // "../homely/c.txt" leads to homely/c.txt, outside.
  fs::create_symlink("../homely/c.txt", directory.PathOf("home/out.txt"));
  fs::create_symlink("sub/b.txt", directory.PathOf("home/in.txt"));
  fs::create_directory_symlink(directory.PathOf("homely"), directory.PathOf("home/away"));
  fs::create_directory_symlink(directory.PathOf("home"), directory.PathOf("alias"));
  struct Case {
    const char* what;
    std::string home;
    std::string path;
    bool inside;
  };
  // Links are followed on both sides before comparing. Thus home/in.txt counts as inside because
  // it ends at home/sub/b.txt, and home/a.txt is inside "alias" because alias is home itself. A
  // directory does not lie inside itself, and a missing file or directory gives false.
  const std::vector<Case> cases = {
      {"a file of the directory", "home", "home/a.txt", true},
      {"below it", "home", "home/sub/b.txt", true},
      {"a link inside", "home", "home/in.txt", true},
      {"a link out", "home", "home/out.txt", false},
      {"past a directory link out", "home", "home/away/c.txt", false},
      {"a step up and out", "home", "home/../homely/c.txt", false},
      {"a directory whose name starts the same", "home", "homely/c.txt", false},
      {"the directory a link", "alias", "home/a.txt", true},
      {"the directory itself", "home", "home", false},
      {"a file that is not there", "home", "home/none.txt", false},
      {"a directory that is not there", "none", "home/a.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::LeadsInside(directory.PathOf(c.home), directory.PathOf(c.path)), c.inside);
  }
}

TEST_F(Files, AShownPathIsAbsoluteWithItsStepsWorkedOutAsTheStandardLibraryWorksThemOut) {
  // Under a directory that is not there, so no step is found on the disk.
  const std::vector<std::string> names = {
      "gone/LASTCALL.BBS", "gone/./a/./b",       "gone//a///b",       "gone/a/b/",
      "gone/a/b/.",        "gone/a/b/..",        "gone/a/../../bbs/", "gone/../../../x",
      "/gone/../../x",     "/gone/a/b/../../..", "/gone/./b/../c/",   "gone/a/..",
      "gone/..",           "gone/x/y/../../z/.."};
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A relative name is joined to the current directory before normalizing, so its ".." steps can
    // climb out of it: from /w, "gone/a/../../bbs/" becomes "/w/bbs/", and then "/w/bbs" below.
    const fs::path whole = name.starts_with('/') ? fs::path(name) : fs::path(here) / name;
    // A DOS name's trailing separator names no file of its own.
    std::string normal = whole.lexically_normal().string();
    // The size test spares the root. "/gone/a/b/../../.." normalizes to "/", which must stay,
    // while "/gone/./b/../c/" normalizes to "/gone/c/" and loses its last slash.
    if (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
    EXPECT_EQ(platform::ShownPath(name), normal);
  }
}

TEST_F(Files, CanOpenForReadWriteOnlyAWritableRegularFile) {
  directory.Write("PLAIN.DAT", "x");
  directory.Write("LOCKED.DAT", "x");
  // The default option of fs::permissions replaces the whole mode, so the file ends at 0444 with
  // no write bit for anyone.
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
  // A plain blocking open of a FIFO for reading waits until a writer comes. None ever does here,
  // so an Open that did not avoid that wait would hang the test.
  ASSERT_EQ(::mkfifo(directory.PathOf("PIPE").c_str(), 0644), 0);

  struct Case {
    std::string name;
    int error;
  };
  // Two kinds of absence are kept apart: a missing file in an existing directory gives
  // kFileNotFound, a missing directory on the way gives kPathNotFound. Things that exist but are
  // not regular files give kAccessDenied.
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
    platform::Result<void> opened = file.Open(c.name);
    EXPECT_EQ(opened.Code(), c.error);
    // Code, truth value and open state must agree: code 0 goes with success and an open file, and
    // a failed Open leaves the object closed.
    EXPECT_EQ(static_cast<bool>(opened), c.error == 0);
    EXPECT_EQ(file.IsOpen(), c.error == 0);
    // What the sysop is told is what the door would tell of that name.
    EXPECT_EQ(opened.Why(), c.error == 0 ? "" : platform::WhyNotOpened(c.name, false));
  }
}

TEST_F(Files, InputFileReadsInFullChunksUntilTheEnd) {
  std::string bytes;
  // 7 shares no factor with 256, so the pattern passes through all 256 byte values before
  // repeating. Zero bytes, line ends and control characters must therefore come back unchanged.
  for (int i = 0; i < 10'000; ++i) bytes += static_cast<char>(i * 7 % 256);
  directory.Write("DATA.BIN", bytes);

  platform::InputFile file;
  ASSERT_TRUE(file.Open(directory.DosPathOf("data.bin")));
  std::vector<std::size_t> counts;
  std::string back;
  std::uint8_t buffer[4096];
  for (;;) {
    platform::Result<std::size_t> read = file.Read(buffer, sizeof buffer);
    ASSERT_TRUE(read) << read.Why();
    const std::size_t count = *read;
    // The count is recorded before the loop ends, so the closing zero is part of the list checked
    // below.
    counts.push_back(count);
    if (count == 0) break;
    back.append(reinterpret_cast<const char*>(buffer), count);
  }
  // 10000 bytes are two full chunks of 4096 and a rest of 1808. The end of the file is a
  // successful read of 0, not an error.
  EXPECT_EQ(counts, (std::vector<std::size_t>{4096, 4096, 1808, 0}));
  EXPECT_EQ(back, bytes);

  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(Files, InputFileMovesItsOpenFile) {
  directory.Write("DATA.BIN", "abc");
  platform::InputFile first;
  ASSERT_TRUE(first.Open(directory.DosPathOf("DATA.BIN")));

  platform::InputFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state matters
  ASSERT_TRUE(second.IsOpen());

  std::uint8_t buffer[8];
  // Reading through the new owner shows that the descriptor moved while still open. The buffer
  // holds 8 bytes, so the count of 3 comes from the file's end.
  platform::Result<std::size_t> read = second.Read(buffer, sizeof buffer);
  ASSERT_TRUE(read) << read.Why();
  EXPECT_EQ(*read, 3u);
}

// How the door asks whether it may use a file: never with a descriptor that
// could write, and never by a name the system would cut short.

class FileAccess : public ::testing::Test {
 protected:
  fixture::TempDir directory;
};

TEST_F(FileAccess, ANameWithANulInItNamesNoFileEvenWhenItsStartDoes) {
  // Each name would reach PW.DAT, a writable regular file, if cut at its NUL.
  directory.Write("PW.DAT", "root:x:0:0");
  directory.MakeDirectory("SUB");
  // The names below are appended directly, so this must end in a separator.
  const std::string base = directory.DosPathOf("");
  // The lengths are given because a string built from a bare literal would stop at the first NUL;
  // "PW.DAT\0" is 6 characters and the NUL, hence 7. The last name covers a cut made within one
  // component: SUB, then "..", then PW.DAT.
  const std::vector<std::string> names = {
      base + std::string("PW.DAT\0", 7),
      base + std::string("PW.DAT\0x\\lastcall.bbs", 21),
      base + std::string("pw.dat\0\\exitinfo.bbs", 20),
      base + std::string("SUB\0\\..\\PW.DAT", 14),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::CanOpenForReadWrite(name));
    EXPECT_EQ(platform::FindFile(name), std::nullopt);
    platform::InputFile file;
    EXPECT_EQ(file.Open(name).Code(), platform::kFileNotFound);
    EXPECT_FALSE(file.IsOpen());
  }
  // The same file by its whole name is there, so the NUL alone made the difference.
  EXPECT_TRUE(platform::CanOpenForReadWrite(base + "PW.DAT"));
}

// What the kernel reports of the directory's files being opened and closed.
class DirectoryEvents {
 public:
  explicit DirectoryEvents(const std::string& path) {
    // Non-blocking, so that Take can drain the queue and return instead of waiting for another
    // event.
    descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ >= 0) {
      ::inotify_add_watch(descriptor_, path.c_str(),
                          IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY);
    }
  }
  ~DirectoryEvents() {
    // Closing the inotify descriptor also drops its watch.
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  bool Ready() const { return descriptor_ >= 0; }
  // The event masks that have arrived, in order.
  std::vector<std::uint32_t> Take() {
    std::vector<std::uint32_t> masks;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    // One read may return several records. The loop goes on until read fails because the queue is
    // empty, so a later call sees only newer events.
    while ((got = ::read(descriptor_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        inotify_event event;
        // Copies just the fixed header; the file name that follows it in the buffer is not needed.
        std::memcpy(&event, buffer + at, sizeof event);
        masks.push_back(event.mask);
        // The name's padded length is counted in event.len. For LASTCALL.BBS, 12 characters and a
        // NUL are padded to 16, so with the 16-byte header the next record starts 32 bytes on.
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
    }
    return masks;
  }

 private:
  int descriptor_ = -1;
};

TEST_F(FileAccess, TheReadWriteCheckOpensTheFileForReadingOnly) {
  directory.Write("LASTCALL.BBS", "x");
  // The watch starts after the file is written, otherwise the setup's own closing of a written
  // file would be reported and fail the test.
  DirectoryEvents events(directory.PathOf(""));
  ASSERT_TRUE(events.Ready());

  ASSERT_TRUE(platform::CanOpenForReadWrite(directory.DosPathOf("lastcall.bbs")));
  std::vector<std::uint32_t> masks = events.Take();
  bool closedForWriting = false, closedForReading = false;
  for (std::uint32_t mask : masks) {
    // The kernel reports IN_CLOSE_WRITE for a descriptor opened for writing even when nothing was
    // written through it, so merely opening read-write would be caught.
    closedForWriting = closedForWriting || (mask & (IN_CLOSE_WRITE | IN_MODIFY)) != 0;
    closedForReading = closedForReading || (mask & IN_CLOSE_NOWRITE) != 0;
  }
  EXPECT_FALSE(closedForWriting) << "a descriptor that could write was opened";
  EXPECT_TRUE(closedForReading) << "the file was not opened at all";
}

}  // namespace

namespace {

// Whether any mapping of this process covers the address.
bool Mapped(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // Each line begins with a range in hexadecimal without a prefix, such as "1000-3000 rw-p". The
    // dash and the first space bound the two numbers, which are parsed in base 16.
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    const std::uintptr_t from = std::stoull(line.substr(0, dash), nullptr, 16);
    const std::uintptr_t to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
    // The end address is exclusive: for 1000-3000, address 2fff is covered and 3000 is not.
    if (at >= from && at < to) return true;
  }
  return false;
}

TEST(ReadBuffer, HoldsEverySizeAskedForToItsLastByte) {
  // The sizes lie on and around a 4096-byte page: under one, exactly one, and one byte into a
  // second. 65490 needs 16 such pages and leaves 46 bytes of the last unused.
  for (std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                           std::size_t{65490}}) {
    SCOPED_TRACE(size);
    platform::ReadBuffer buffer(size);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer.size(), size);
    // Fresh memory reads as zero, and every byte keeps what is written to it.
    EXPECT_EQ(std::count(buffer.data(), buffer.data() + size, 0),
              static_cast<std::ptrdiff_t>(size));
    for (std::size_t i = 0; i < size; ++i)
      buffer.data()[i] = static_cast<std::uint8_t>(i % 251 + 1);
    // Checked in a second pass, after all writes, so a byte overwritten by a later one is noticed.
    // The values run from 1 to 251 and do not line up with pages: byte 0 holds 1, byte 4096 holds
    // 81.
    for (std::size_t i = 0; i < size; ++i) {
      ASSERT_EQ(buffer.data()[i], i % 251 + 1) << i;
    }
  }
  // A buffer of size zero and a default-constructed one both test false, as holding no memory.
  EXPECT_FALSE(platform::ReadBuffer(0));
  EXPECT_FALSE(platform::ReadBuffer());
}

TEST(ReadBuffer, ReleasingGivesItsPagesBackToTheSystem) {
  platform::ReadBuffer buffer(65490);
  ASSERT_TRUE(buffer);
  // Kept because the address is needed after the release. From then on it is only looked up in the
  // memory map and must not be read through.
  const std::uint8_t* bytes = buffer.data();
  std::memset(buffer.data(), 0x55, buffer.size());
  ASSERT_TRUE(Mapped(bytes));
  buffer.Release();
  EXPECT_FALSE(buffer);
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_FALSE(Mapped(bytes));
  buffer.Release();  // a second release is no fault
  EXPECT_FALSE(buffer);
}

TEST(ReadBuffer, MovesItsMemoryAndTheOneLeftBehindHoldsNone) {
  platform::ReadBuffer first(8192);
  ASSERT_TRUE(first);
  // Marks the last byte, so the check after the move covers the far end of the memory as well as
  // its address.
  first.data()[8191] = 7;
  const std::uint8_t* bytes = first.data();

  platform::ReadBuffer second(std::move(first));
  EXPECT_FALSE(first);
  // The same address in the new owner means the memory was handed over and not copied.
  EXPECT_EQ(second.data(), bytes);
  EXPECT_EQ(second.size(), 8192u);
  EXPECT_EQ(second.data()[8191], 7);

  // Assigning over a buffer gives back the memory it held.
  platform::ReadBuffer third(4096);
  // Noted before the assignment, since afterwards third no longer knows the address of its first
  // memory.
  const std::uint8_t* replaced = third.data();
  third = std::move(second);
  EXPECT_FALSE(second);
  EXPECT_EQ(third.data(), bytes);
  EXPECT_FALSE(Mapped(replaced));
  // The moved-from buffer ends without touching what it gave away.
  { platform::ReadBuffer gone(std::move(third)); }
  // The inner buffer took the memory from third and released it at the closing brace. third is
  // still alive here but empty, so its own destructor has nothing to give back.
  EXPECT_FALSE(Mapped(bytes));
}

}  // namespace
