// DOOR.SYS of any size and content, read whole and a byte at a time: both
// must agree, what is read must fit the session record, and the door's first
// wait must end the call on the time limit or give the caller's key.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/drop_files/door_sys.h"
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

bool Same(const DoorSys& a, const DoorSys& b) {
  return a.comPort == b.comPort && a.baudRate == b.baudRate &&
         a.userName.str() == b.userName.str() && a.userAlias.str() == b.userAlias.str() &&
         a.secondsLeft == b.secondsLeft && a.graphicsMode == b.graphicsMode && a.node == b.node &&
         a.screenHeight == b.screenHeight;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::Result<DoorSys> whole = ParseDoorSys(bytes);
  if (!whole && whole.Why().empty()) __builtin_trap();

  DoorSysParser parser;
  for (std::size_t at = 0; at < size; ++at) parser.Feed(bytes.substr(at, 1));
  platform::Result<DoorSys> bytewise = parser.Finish();
  if (static_cast<bool>(whole) != static_cast<bool>(bytewise) || whole.Why() != bytewise.Why()) {
    __builtin_trap();
  }
  if (!whole) return 0;
  if (!Same(*whole, *bytewise)) __builtin_trap();
  if (whole->userName.size() > 35 || whole->userAlias.size() > 35 ||
      !Printable(whole->userName.str()) || !Printable(whole->userAlias.str()) ||
      whole->comPort < 0 || whole->comPort > 255 || whole->baudRate < 0 ||
      (whole->comPort == 0) != (whole->baudRate == 0) ||
      (whole->graphicsMode != kPlainText && whole->graphicsMode != kAnsi) ||
      whole->screenHeight < 0 || whole->screenHeight > DoorSys::kMostRows) {
    __builtin_trap();
  }

  // The same file from a drop directory, as a door reads it at start-up.
  fuzz::WriteScratchFile("DOOR.SYS", data, size);
  platform::Result<DoorSys> read = ReadDoorSys(fuzz::ScratchDirectory());
  if (!read || !Same(*read, *whole)) __builtin_trap();
  DoorState = DoorRecord{};
  DoorDefaults();
  TakeDoorSys(*read);
  if (DoorState.ComPort < 1) __builtin_trap();
  if (DoorState.ScreenHeight != whole->screenHeight) __builtin_trap();
  fuzz::RunFirstWait();
  return 0;
}
