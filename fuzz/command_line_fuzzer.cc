// Any argument list (the input split at zero bytes) through the command line
// parser, and the drop path taken from the first word as the session does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "program/command_line.h"
#include "program/session.h"
#include "settings/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> arguments = fuzz::WordsOf(data, size);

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
