// DOOR32.SYS of any size and content, read whole and a byte at a time: both
// must agree, what is read must fit the session record (in whole minutes),
// and the door's first wait must end the call on the time limit or give the
// caller's key.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/drop_files/door32_sys.h"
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::Result<Door32Sys> whole = ParseDoor32Sys(bytes);
  if (!whole && whole.Why().empty()) __builtin_trap();

  Door32SysParser parser;
  for (std::size_t at = 0; at < size; ++at) parser.Feed(bytes.substr(at, 1));
  platform::Result<Door32Sys> bytewise = parser.Finish();
  if (static_cast<bool>(whole) != static_cast<bool>(bytewise) || whole.Why() != bytewise.Why()) {
    __builtin_trap();
  }
  if (!whole) return 0;
  if (whole->handle != bytewise->handle || whole->baudRate != bytewise->baudRate ||
      whole->userName.str() != bytewise->userName.str() ||
      whole->secondsLeft != bytewise->secondsLeft) {
    __builtin_trap();
  }
  if (whole->userName.size() > 35 || whole->userAlias.size() > 35 ||
      !Printable(whole->userName.str()) || !Printable(whole->userAlias.str()) ||
      whole->secondsLeft % 60 != 0 || whole->baudRate < 0 ||
      (whole->commType == CommType::kLocal && whole->handle != kNoHandle) || whole->handle < -1 ||
      (whole->commType != CommType::kLocal && whole->baudRate == 0)) {
    __builtin_trap();
  }

  // The same file from a drop directory, as a door reads it at start-up.
  fuzz::WriteScratchFile("DOOR32.SYS", data, size);
  platform::Result<Door32Sys> read = ReadDoor32Sys(fuzz::ScratchDirectory());
  if (!read || read->userName.str() != whole->userName.str()) __builtin_trap();
  DoorState = DoorRecord{};
  DoorDefaults();
  TakeDoor32Sys(*read);
  fuzz::RunFirstWait();
  return 0;
}
