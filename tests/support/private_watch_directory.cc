// Every door a test starts publishes its page for watchers. A watch directory
// of the test process's own keeps those doors from meeting other tests' doors,
// or a sysop's, in the shared default; a test that means the default says so
// in the environment it gives the door.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

std::string directory;

void RemoveDirectory() {
  std::error_code ignored;
  if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
}

const bool kPrivateWatchDirectory = [] {
  if (::getenv("BRINVALE_WATCH_DIR")) return false;
  std::string pattern = std::filesystem::temp_directory_path() / "brinvale-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  directory = pattern;
  ::setenv("BRINVALE_WATCH_DIR", directory.c_str(), 1);
  std::atexit(&RemoveDirectory);
  return true;
}();

}  // namespace
