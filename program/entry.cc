#include "program/entry.h"

#include <cstdio>
#include <string>

#include "codec/escape.h"
#include "platform/process/environment.h"
#include "program/command_line.h"
#include "program/report_command.h"
#include "program/watch_command.h"

int RunCommandLine(const std::vector<std::string_view>& arguments) {
  platform::SetProgramName(BrinvaleDoor().command);
  CommandLine line = ParseCommandLine(arguments);
  if (!line.error.empty()) {
    std::fprintf(stderr, "brinvale: %s\n", codec::EscapeControls(line.error).c_str());
    if (line.command == Command::kReport) {
      std::fprintf(stderr, "Usage: %.*s\n", static_cast<int>(kReportUsage.size()),
                   kReportUsage.data());
    }
    std::fputs("Try 'brinvale --help'.\n", stderr);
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
      RunReportCommand(line);
    case Command::kWatch:
      return RunWatch(line);
    case Command::kSession:
      break;
  }
  RunSession(line);
}
