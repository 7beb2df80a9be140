// How the door asks whether it may use a file: never with a descriptor that
// could write, and never by a name the system would cut short.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/fixtures.h"

namespace {

class FileAccess : public ::testing::Test {
 protected:
  fixture::TempDir directory;
};

TEST_F(FileAccess, ANameWithANulInItNamesNoFileEvenWhenItsStartDoes) {
  // Each name would reach PW.DAT, a writable regular file, if cut at its NUL.
  directory.Write("PW.DAT", "root:x:0:0");
  directory.MakeDirectory("SUB");
  const std::string base = directory.DosPathOf("");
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
    EXPECT_EQ(file.Open(name), platform::kFileNotFound);
    EXPECT_FALSE(file.IsOpen());
  }
  // The same file by its whole name is there, so the NUL alone made the difference.
  EXPECT_TRUE(platform::CanOpenForReadWrite(base + "PW.DAT"));
}

// What the kernel reports of the directory's files being opened and closed.
class DirectoryEvents {
 public:
  explicit DirectoryEvents(const std::string& path) {
    descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ >= 0) {
      ::inotify_add_watch(descriptor_, path.c_str(),
                          IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY);
    }
  }
  ~DirectoryEvents() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  bool Ready() const { return descriptor_ >= 0; }
  // The event masks that have arrived, in order.
  std::vector<std::uint32_t> Take() {
    std::vector<std::uint32_t> masks;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = ::read(descriptor_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        masks.push_back(event.mask);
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
  DirectoryEvents events(directory.PathOf(""));
  ASSERT_TRUE(events.Ready());

  ASSERT_TRUE(platform::CanOpenForReadWrite(directory.DosPathOf("lastcall.bbs")));
  std::vector<std::uint32_t> masks = events.Take();
  bool closedForWriting = false, closedForReading = false;
  for (std::uint32_t mask : masks) {
    closedForWriting = closedForWriting || (mask & (IN_CLOSE_WRITE | IN_MODIFY)) != 0;
    closedForReading = closedForReading || (mask & IN_CLOSE_NOWRITE) != 0;
  }
  EXPECT_FALSE(closedForWriting) << "a descriptor that could write was opened";
  EXPECT_TRUE(closedForReading) << "the file was not opened at all";
}

}  // namespace
