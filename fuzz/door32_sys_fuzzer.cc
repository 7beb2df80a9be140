// DOOR32.SYS of any size and content, held to what every drop file reader is
// held to (fuzz/drop_text_run.h), and to its line: whole minutes, a handle
// only for a caller on a line, and a speed for every such caller.

#include <cstddef>
#include <cstdint>

#include "door/drop_files/door32_sys.h"
#include "fuzz/drop_text_run.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Same(const Door32Sys& a, const Door32Sys& b) {
  return a.commType == b.commType && a.handle == b.handle && a.lineSpeed == b.lineSpeed;
}

bool Fits(const Door32Sys& file) {
  const bool local = file.commType == CommType::kLocal;
  return file.secondsLeft % 60 == 0 && file.handle >= -1 && (!local || file.handle == kNoHandle) &&
         (local || file.baudRate != 0);
}

bool Take(const Door32Sys& file) {
  TakeDoor32Sys(file);
  return true;
}

const fuzz::DropTextChecks<Door32Sys> kChecks = {Same, Fits, Take};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunDropText(data, size, kChecks);
}
