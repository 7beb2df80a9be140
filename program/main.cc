#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "codec/escape.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "program/command_line.h"
#include "program/report_command.h"
#include "program/session.h"
#include "program/watch_command.h"

namespace {

int Run(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : argc), argv + argc);
  CommandLine line = ParseCommandLine(arguments);
  if (!line.error.empty()) {
    std::fprintf(stderr, "brinvale: %s\nTry 'brinvale --help'.\n",
                 platform::EscapeControls(line.error).c_str());
    return 1;
  }
  switch (line.command) {
    case Command::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case Command::kVersion:
      std::printf("%.*s\n", static_cast<int>(kVersionText.size()), kVersionText.data());
      return 0;
    case Command::kReport:
      RunReport(line);
    case Command::kWatch:
      if (line.command == Command::kWatch) return RunWatch(line);
      std::fprintf(stderr, "brinvale: not built yet\n");
      return 1;
    case Command::kSession:
      break;
  }
  platform::StartSystemSession(line.session);
  RunSession(line);
}

}  // namespace

int main(int argc, char** argv) {
  platform::GuardStandardDescriptors();
  platform::GuardHeap();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // An allocation that failed without asking the guard, such as an array
    // of impossible length.
    platform::RunError(platform::kHeapOverflow);
  }
}
