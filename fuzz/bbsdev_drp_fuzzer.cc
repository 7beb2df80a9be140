// BBSDEV.DRP of any size and content, read whole and a byte at a time: both
// must agree, and what is read must fit the session record and the line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/drop_files/bbsdev_drp.h"
#include "door/door.h"
#include "fuzz/first_wait.h"
#include "fuzz/fuzz_support.h"

namespace {

// A moment the files' logoff times fall around, so the time left varies.
constexpr std::int64_t kNow = 1788031800;

bool Printable(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool Same(const BbsdevDrp& a, const BbsdevDrp& b) {
  return a.comm == b.comm && a.descriptor == b.descriptor && a.userName.str() == b.userName.str() &&
         a.screenWidth == b.screenWidth && a.screenHeight == b.screenHeight &&
         a.graphicsMode == b.graphicsMode && a.secondsLeft == b.secondsLeft &&
         a.charset == b.charset && a.node == b.node;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::Result<BbsdevDrp> whole = ParseBbsdevDrp(bytes, kNow);
  if (!whole && whole.Why().empty()) __builtin_trap();

  BbsdevDrpParser parser;
  for (std::size_t at = 0; at < size; ++at) parser.Feed(bytes.substr(at, 1));
  platform::Result<BbsdevDrp> bytewise = parser.Finish(kNow);
  if (static_cast<bool>(whole) != static_cast<bool>(bytewise) || whole.Why() != bytewise.Why()) {
    __builtin_trap();
  }
  if (!whole) return 0;
  if (!Same(*whole, *bytewise)) __builtin_trap();
  const bool onDescriptor =
      whole->comm == BbsdevComm::kSocket || whole->comm == BbsdevComm::kSerial;
  if (whole->userName.empty() || !Printable(whole->userName.str()) ||
      (onDescriptor ? whole->descriptor < 0 : whole->descriptor != -1) || whole->screenWidth < 1 ||
      whole->screenWidth > 1000 || whole->screenHeight < 1 || whole->screenHeight > 1000 ||
      whole->secondsLeft < 0 || whole->charset.empty() ||
      (whole->graphicsMode != kPlainText && whole->graphicsMode != kAnsi)) {
    __builtin_trap();
  }

  // The same file at a path, as BBSDEV_DRP names it.
  fuzz::WriteScratchFile("BBSDEV.DRP", data, size);
  platform::Result<BbsdevDrp> read =
      ReadBbsdevDrp(std::string(fuzz::ScratchDirectory()) + "BBSDEV.DRP", kNow);
  if (!read || !Same(*read, *whole)) __builtin_trap();
  DoorState = DoorRecord{};
  DoorDefaults();
  TakeBbsdevDrp(*read, 115200);
  if ((DoorState.BaudRate == 0) != (read->comm == BbsdevComm::kLocal)) __builtin_trap();
  fuzz::RunFirstWait();
  return 0;
}
