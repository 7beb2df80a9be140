// Any argument list (the input split at zero bytes) through the command line
// parser, and the drop path taken from the first word as the session does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/command_line.h"
#include "program/session.h"
#include "settings/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    arguments.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  CommandLine line = ParseCommandLine(arguments);
  for (const DriveMapping& drive : line.drives) {
    if (drive.letter < 'A' || drive.letter > 'Z' || drive.directory.empty()) __builtin_trap();
  }
  if (line.error.empty() && line.dropArgument) {
    TakeDropPath(line.dropArgument->c_str());
    if (DropPath.size() > 256) __builtin_trap();
  }
  return 0;
}
