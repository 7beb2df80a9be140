// The configuration record of any size and content: decoded from the bytes,
// read again from the file as the statistics screen does, and turned into
// the colour codes and the frame's title line that the screens draw.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "door/door_text.h"
#include "fuzz/fuzz_support.h"
#include "program/session.h"
#include "reports/screens.h"
#include "settings/config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ConfigRecord = DecodeConfig(bytes);
  if (ConfigRecord.HeaderTitle.size() > 19 || ConfigRecord.BbsPath.size() > 15) __builtin_trap();

  fuzz::WriteScratchFile(kConfigFileName, data, size);
  ConfigRecord = ConfigFields{};
  // The configuration is read from the current directory; the fuzzer's own
  // corpus names may be relative to the one it was started in.
  const std::filesystem::path started = std::filesystem::current_path();
  std::filesystem::current_path(fuzz::ScratchDirectory());
  const bool whole = RereadConfig();
  std::filesystem::current_path(started);
  if (whole != (size >= kConfigRecordSize)) __builtin_trap();

  BuildColourCodes();
  const std::string title = BuildTitleLine();
  if (StripCodes(title).size() < 34) __builtin_trap();
  (void)CallerLogPath();
  return 0;
}
