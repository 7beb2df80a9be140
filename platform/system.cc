#include "platform/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd_line.h"
#include "platform/platform.h"

namespace platform {
namespace {

bool SameFile(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

void StartSystemSession(const SessionOptions& options) {
  (void)options;
  static FdLine line(STDIN_FILENO, STDOUT_FILENO);
  UseLine(&line);
  // Some BBSes hand a door the caller's connection on all three descriptors;
  // the sysop's screen must not then be sent down the line.
  SetShowPageOnExit(!SameFile(STDERR_FILENO, STDOUT_FILENO) &&
                    !SameFile(STDERR_FILENO, STDIN_FILENO));
}

}  // namespace platform
