// CHAIN.TXT of any size and content, held to what every drop file reader is
// held to (fuzz/drop_text_run.h), and to its time left of 0 or more.

#include <cstddef>
#include <cstdint>

#include "door/door.h"
#include "door/drop_files/chain_txt.h"
#include "fuzz/drop_text_run.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Fits(const ChainTxt& file) {
  return file.secondsLeft >= 0 && (file.graphicsMode == kPlainText || file.graphicsMode == kAnsi);
}

bool Take(const ChainTxt& file) {
  TakeChainTxt(file);
  return DoorState.ComPort == 1;
}

// CHAIN.TXT's record is the caller's part alone.
const fuzz::DropTextChecks<ChainTxt> kChecks = {nullptr, Fits, Take};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunDropText(data, size, kChecks);
}
