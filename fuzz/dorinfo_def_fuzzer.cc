// The drop file of any size and content, read into the session record as at
// start-up and on through the door's first wait, and the reader's own text
// routines on the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"
#include "fuzz/first_wait.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteScratchFile("DORINFO1.DEF", data, size);
  DoorState = DoorRecord{};
  DoorDefaults();
  ReadDropFile(fuzz::ScratchDirectory());
  if (DoorState.DoorError == kDropFileNotOpened) __builtin_trap();
  if (DoorState.UserName.size() > 35 || DoorState.UserAlias.str() != DoorState.UserName.str()) {
    __builtin_trap();
  }

  fuzz::RunFirstWait();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)TextToInt(text);
  if (ProperCase(text).size() != size || LowerText(text).size() != size) __builtin_trap();
  return 0;
}
