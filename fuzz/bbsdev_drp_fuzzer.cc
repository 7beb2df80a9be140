// BBSDEV.DRP of any size and content, held to what every drop file reader is
// held to (fuzz/drop_text_run.h), and to what it must give the line: a
// descriptor for a socket or a serial line, a screen and a character set.

#include <cstddef>
#include <cstdint>

#include "door/door.h"
#include "door/drop_files/bbsdev_drp.h"
#include "fuzz/drop_text_run.h"
#include "fuzz/fuzz_support.h"

namespace {

// A moment the files' logoff times fall around, so the time left varies.
constexpr std::int64_t kNow = 1788031800;

bool Same(const BbsdevDrp& a, const BbsdevDrp& b) {
  return a.comm == b.comm && a.descriptor == b.descriptor && a.charset == b.charset;
}

bool Fits(const BbsdevDrp& file) {
  const bool onDescriptor = file.comm == BbsdevComm::kSocket || file.comm == BbsdevComm::kSerial;
  return !file.userName.empty() && (onDescriptor ? file.descriptor >= 0 : file.descriptor == -1) &&
         file.screenWidth >= 1 && file.screenHeight >= 1 && file.secondsLeft >= 0 &&
         !file.charset.empty() && (file.graphicsMode == kPlainText || file.graphicsMode == kAnsi);
}

bool Take(const BbsdevDrp& file) {
  TakeBbsdevDrp(file, 115200);
  return (DoorState.BaudRate == 0) == (file.comm == BbsdevComm::kLocal);
}

const fuzz::DropTextChecks<BbsdevDrp> kChecks = {Same, Fits, Take};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunDropText(data, size, kChecks, kNow);
}
