// The exit-information file of any size and content, read as the callers
// screen reads it, and the user record decoded straight from the bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "reports/caller_log.h"
#include "reports/screens.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratchFile("EXITINFO.BBS", data, size);
  UserRecord user = ReadExitInfo(path);
  if (ShownBytes(user.Location).size() != user.Location.size()) __builtin_trap();

  // The same bytes in place in the file give the same caller.
  if (size >= kUserRecordOffset + kUserRecordSize) {
    UserRecord direct = DecodeUserRecord(
        std::span<const std::uint8_t, kUserRecordSize>(data + kUserRecordOffset, kUserRecordSize));
    if (direct.Name != user.Name || direct.Location != user.Location ||
        direct.Handle != user.Handle || direct.CallCount != user.CallCount) {
      __builtin_trap();
    }
  }
  return 0;
}
