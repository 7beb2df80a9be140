#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace codec {

// The byte the door reads for a cursor, editing or function key: its PC scan
// code, which is what the sysop's keyboard gives once its leading 0 has been
// taken as no key.
namespace scan {
inline constexpr std::uint8_t kAltEscape = 0x01;
inline constexpr std::uint8_t kAltBackspace = 0x0E;
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kAltEnter = 0x1C;
inline constexpr std::uint8_t kF1 = 59;  // F1 to F10 follow on: 59 to 68
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kShiftF1 = 0x54;  // to Shift+F10 at 5Dh
inline constexpr std::uint8_t kCtrlF1 = 0x5E;   // to Ctrl+F10 at 67h
inline constexpr std::uint8_t kAltF1 = 0x68;    // to Alt+F10 at 71h
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd = 0x75;
inline constexpr std::uint8_t kCtrlPageDown = 0x76;
inline constexpr std::uint8_t kCtrlHome = 0x77;
inline constexpr std::uint8_t kCtrlPageUp = 0x84;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kCtrlUp = 0x8D;
inline constexpr std::uint8_t kCtrlDown = 0x91;
inline constexpr std::uint8_t kCtrlTab = 0x94;
inline constexpr std::uint8_t kAltUp = 0x98;
inline constexpr std::uint8_t kAltTab = 0xA5;
}  // namespace scan

// The keys that have names rather than characters.
enum class KeyName : std::uint8_t {
  kNone = 0,  // a character
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,  // F2 to F12 follow on
  kF12 = kF1 + 11,
  // A key the terminal sent as a sequence that names no key known here
  // (keypad 5, a paste bracket): still one key press.
  kUnknown,
};

// Modifier bits, as a key press carries them.
inline constexpr std::uint8_t kShiftModifier = 1;
inline constexpr std::uint8_t kAltModifier = 2;
inline constexpr std::uint8_t kCtrlModifier = 4;

// One key press, whole.
struct KeyPress {
  // The byte the door's key read gives: the character, or, when `extended`,
  // the PC scan code, which the PC keyboard sends after a 0. 0: no key.
  std::uint8_t code = 0;
  bool extended = false;
  KeyName name = KeyName::kNone;
  std::uint8_t character = 0;  // code page 437, for a key without a name
  std::uint8_t modifiers = 0;
  bool operator==(const KeyPress&) const = default;
};

// A character as typed; with Alt, the PC's Alt code for its key when the PC
// has one (Alt+X 2Dh, Alt+1 78h, Alt+Enter 1Ch).
KeyPress CharacterKey(std::uint8_t character, std::uint8_t modifiers = 0);
// A named key; its code is the PC's for that combination, and where the PC
// has none, the unmodified key's. Alt counts before Ctrl before Shift, as on
// the PC's keyboard.
KeyPress NamedKey(KeyName name, std::uint8_t modifiers = 0);
// What the PC keyboard's 0 followed by this scan code is.
KeyPress ScanCodeKey(std::uint8_t scanCode);
// The key press as the door's key read gives it, one or two bytes: an
// extended key is 0 then its code.
std::string KeyPressBytes(const KeyPress& key);

// Keys as a caller's terminal sends them. A terminal sends a cursor, editing
// or function key as an escape sequence (CSI "ESC [ ... final", SS3 "ESC O x",
// and the linux console's "ESC [ [ x"); each becomes one key press, whatever
// its parameters (modifiers, a count) and whatever its final byte. ESC and a
// character in one piece is Alt and that character, as terminals send Alt;
// ESC before a sequence adds Alt to its key. Every other byte is a
// character. A terminal's answer to a question (a status report, device
// attributes, a window report) is no key at all: it is taken and dropped,
// whenever it comes. An ESC, and a sequence cut short, wait for the rest only for a
// short while: then a lone ESC is the Escape key, ESC [ and ESC O are Alt+[
// and Alt+O, and a sequence begun but not ended is one unknown key.
class KeySequenceDecoder {
 public:
  // How long a held ESC waits for the rest of a sequence. A terminal sends a
  // sequence in one piece, while nobody types a second key that fast.
  static constexpr std::int64_t kWaitMs = 50;
  // Parameter bytes kept of a sequence; more are taken, but not kept.
  static constexpr std::size_t kLongest = 16;

  // Takes one byte received at `nowMs` (milliseconds of any steady clock);
  // appends the keys it completes to `keys`.
  void Feed(std::uint8_t byte, std::int64_t nowMs, std::vector<KeyPress>& keys);
  // Once the wait is over, hands on what is held as the key it makes.
  void Expire(std::int64_t nowMs, std::vector<KeyPress>& keys);
  bool Holding() const { return state_ != State::kText; }
  // When held bytes stop waiting; only meaningful while Holding().
  std::int64_t DueAtMs() const { return last_ms_ + kWaitMs; }
  // The terminal's answers taken and dropped so far.
  std::size_t AnswersDropped() const { return answers_; }

 private:
  enum class State { kText, kEscape, kEscapeEscape, kCsi, kSs3, kConsole };
  // The held bytes were cut short: they make one key, and start afresh.
  void CutShort(std::vector<KeyPress>& keys);
  void Complete(std::uint8_t final, std::vector<KeyPress>& keys);
  void Emit(KeyPress key, std::vector<KeyPress>& keys);

  State state_ = State::kText;
  bool meta_ = false;       // an ESC before the sequence: Alt
  std::string parameters_;  // what lies after the introducer, as far as kept
  bool overlong_ = false;   // more parameter bytes came than were kept
  std::int64_t last_ms_ = 0;
  std::size_t answers_ = 0;
};

}  // namespace codec
