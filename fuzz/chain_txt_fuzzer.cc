// CHAIN.TXT of any size and content, read whole and a byte at a time: both
// must agree, and what is read must fit the session record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/drop_files/chain_txt.h"
#include "door/door.h"
#include "fuzz/first_wait.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Printable(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool Same(const ChainTxt& a, const ChainTxt& b) {
  return a.baudRate == b.baudRate && a.userName.str() == b.userName.str() &&
         a.userAlias.str() == b.userAlias.str() && a.secondsLeft == b.secondsLeft &&
         a.graphicsMode == b.graphicsMode && a.screenWidth == b.screenWidth &&
         a.screenHeight == b.screenHeight;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::Result<ChainTxt> whole = ParseChainTxt(bytes);
  if (!whole && whole.Why().empty()) __builtin_trap();

  ChainTxtParser parser;
  for (std::size_t at = 0; at < size; ++at) parser.Feed(bytes.substr(at, 1));
  platform::Result<ChainTxt> bytewise = parser.Finish();
  if (static_cast<bool>(whole) != static_cast<bool>(bytewise) || whole.Why() != bytewise.Why()) {
    __builtin_trap();
  }
  if (!whole) return 0;
  if (!Same(*whole, *bytewise)) __builtin_trap();
  if (!Printable(whole->userName.str()) || !Printable(whole->userAlias.str()) ||
      whole->baudRate < 0 || whole->secondsLeft < 0 || whole->screenWidth < 0 ||
      whole->screenWidth > 1000 || whole->screenHeight < 0 || whole->screenHeight > 1000 ||
      (whole->graphicsMode != kPlainText && whole->graphicsMode != kAnsi)) {
    __builtin_trap();
  }

  // The same file from a drop directory, as a door reads it at start-up.
  fuzz::WriteScratchFile("CHAIN.TXT", data, size);
  platform::Result<ChainTxt> read = ReadChainTxt(fuzz::ScratchDirectory());
  if (!read || !Same(*read, *whole)) __builtin_trap();
  DoorState = DoorRecord{};
  DoorDefaults();
  TakeChainTxt(*read);
  if (DoorState.ComPort != 1) __builtin_trap();
  fuzz::RunFirstWait();
  return 0;
}
