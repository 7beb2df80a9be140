#include "platform/system.h"

#include <unistd.h>

#include "platform/fd_line.h"
#include "platform/platform.h"

namespace platform {

void StartSystemSession() {
  static FdLine line(STDIN_FILENO, STDOUT_FILENO);
  UseLine(&line);
  SetShowPageOnExit(true);
}

}  // namespace platform
