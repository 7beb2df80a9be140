#include "door/door.h"
#include "door/key_loop.h"
#include "platform/seam/seam.h"

namespace {

static_assert(kDoorKeyUp == static_cast<int>(codec::KeyName::kUp));
static_assert(kDoorKeyF1 == static_cast<int>(codec::KeyName::kF1));
static_assert(kDoorKeyF12 == static_cast<int>(codec::KeyName::kF12));
static_assert(kDoorKeyUnknown == static_cast<int>(codec::KeyName::kUnknown));
static_assert(kDoorShift == codec::kShiftModifier && kDoorAlt == codec::kAltModifier &&
              kDoorCtrl == codec::kCtrlModifier);

// Puts the door's own choice back however the read ends, by an exception
// too.
class KeepWaitForKey {
 public:
  explicit KeepWaitForKey(bool wait) : saved_(DoorState.WaitForKey) { DoorState.WaitForKey = wait; }
  ~KeepWaitForKey() { DoorState.WaitForKey = saved_; }
  KeepWaitForKey(const KeepWaitForKey&) = delete;
  KeepWaitForKey& operator=(const KeepWaitForKey&) = delete;

 private:
  bool saved_;
};

}  // namespace

DoorKey DoorReadKey(bool wait) {
  KeepWaitForKey keep(wait);
  codec::KeyPress press;
  if (DoorGetKeyPress(&press) == 0) return {};
  DoorKey key;
  key.name = static_cast<DoorKeyName>(press.name);
  key.character = press.name == codec::KeyName::kNone ? press.character : 0;
  key.modifiers = press.modifiers;
  key.code = press.code;
  return key;
}

std::string DoorKeyText(const DoorKey& key) {
  static constexpr const char* kNames[] = {"",    "Up",   "Down", "Left", "Right", "Home",
                                           "End", "PgUp", "PgDn", "Ins",  "Del"};
  std::string text;
  std::uint8_t modifiers = key.modifiers;
  std::string base;
  if (key.name == kDoorKeyUnknown) {
    base = "Unknown";
  } else if (key.name >= kDoorKeyF1 && key.name <= kDoorKeyF12) {
    base = "F" + std::to_string(key.name - kDoorKeyF1 + 1);
  } else if (key.name != kDoorKeyNone && key.name < kDoorKeyF1) {
    base = kNames[key.name];
  } else {
    const std::uint8_t c = key.character;
    switch (c) {
      case 0:
        return "";
      case 8:
        base = "Backspace";
        break;
      case 9:
        base = "Tab";
        break;
      case 13:
        base = "Enter";
        break;
      case 27:
        base = "Esc";
        break;
      case 32:
        base = "Space";
        break;
      case 127:  // what most terminals send for Backspace; Delete sends a sequence
        base = "Backspace";
        break;
      default:
        if (c < 32) {
          modifiers |= kDoorCtrl;
          base = std::string(1, static_cast<char>(c + 64));
        } else {
          base = std::string(1, static_cast<char>(c));
        }
    }
  }
  if (modifiers & kDoorCtrl) text += "Ctrl+";
  if (modifiers & kDoorAlt) text += "Alt+";
  if (modifiers & kDoorShift) text += "Shift+";
  return text + base;
}
