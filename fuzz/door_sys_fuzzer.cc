// DOOR.SYS of any size and content, held to what every drop file reader is
// held to (fuzz/drop_text_run.h), and to its port and page length.

#include <cstddef>
#include <cstdint>

#include "door/door.h"
#include "door/drop_files/door_sys.h"
#include "fuzz/drop_text_run.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Same(const DoorSys& a, const DoorSys& b) {
  return a.comPort == b.comPort;
}

bool Fits(const DoorSys& file) {
  return file.comPort >= 0 && file.comPort <= 255 && (file.comPort == 0) == (file.baudRate == 0) &&
         (file.graphicsMode == kPlainText || file.graphicsMode == kAnsi) && file.screenWidth == 0 &&
         file.screenHeight >= 0 && file.screenHeight <= DoorSys::kMostRows;
}

bool Take(const DoorSys& file) {
  TakeDoorSys(file);
  return DoorState.ComPort >= 1 && DoorState.ScreenHeight == file.screenHeight;
}

const fuzz::DropTextChecks<DoorSys> kChecks = {Same, Fits, Take};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunDropText(data, size, kChecks);
}
