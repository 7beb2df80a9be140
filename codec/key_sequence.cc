#include "codec/key_sequence.h"

#include <array>
#include <string_view>

#include "codepage/ascii.h"

namespace codec {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
// A parameter past this is no count or modifier any terminal sends.
constexpr int kLargestNumber = 100000;

bool IsParameter(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;  // parameter and intermediate bytes
}
bool IsFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// The PC's codes of one named key: alone, and with Shift, Ctrl or Alt (0
// where the PC has none).
struct PcCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

PcCodes CodesOf(KeyName name) {
  switch (name) {
    case KeyName::kUp:
      return {scan::kUp, 0, scan::kCtrlUp, scan::kAltUp};
    case KeyName::kDown:
      return {scan::kDown, 0, scan::kCtrlDown, 0xA0};
    case KeyName::kLeft:
      return {scan::kLeft, 0, scan::kCtrlLeft, 0x9B};
    case KeyName::kRight:
      return {scan::kRight, 0, scan::kCtrlRight, 0x9D};
    case KeyName::kHome:
      return {scan::kHome, 0, scan::kCtrlHome, 0x97};
    case KeyName::kEnd:
      return {scan::kEnd, 0, scan::kCtrlEnd, 0x9F};
    case KeyName::kPageUp:
      return {scan::kPageUp, 0, scan::kCtrlPageUp, 0x99};
    case KeyName::kPageDown:
      return {scan::kPageDown, 0, scan::kCtrlPageDown, 0xA1};
    case KeyName::kInsert:
      return {scan::kInsert, 0, 0x92, 0xA2};
    case KeyName::kDelete:
      return {scan::kDelete, 0, 0x93, 0xA3};
    default:
      break;
  }
  const int f = static_cast<int>(name) - static_cast<int>(KeyName::kF1);
  if (f >= 0 && f < 10) {
    auto at = [f](std::uint8_t first) { return static_cast<std::uint8_t>(first + f); };
    return {at(scan::kF1), at(scan::kShiftF1), at(scan::kCtrlF1), at(scan::kAltF1)};
  }
  if (f == 10) return {scan::kF11, 0x87, 0x89, 0x8B};
  if (f == 11) return {scan::kF12, 0x88, 0x8A, 0x8C};
  return {0, 0, 0, 0};
}

// The PC keyboard's rows, unshifted, for the Alt codes of the keys on them.
constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>?";
constexpr std::string_view kUnshifted = "1234567890-=[];'`\\,./";

// The PC's Alt code of the key that types `character`, or 0.
std::uint8_t AltCode(std::uint8_t character) {
  switch (character) {
    case kEscape:
      return scan::kAltEscape;
    case 8:
    case 0x7F:
      return scan::kAltBackspace;
    case 9:
      return scan::kAltTab;
    case 10:
    case 13:
      return scan::kAltEnter;
    default:
      break;
  }
  char c = static_cast<char>(character);
  // Ctrl with Alt: the PC gives the Alt code of the letter.
  if (character >= 1 && character <= 26) c = static_cast<char>('a' + character - 1);
  c = codepage::AsciiLower(c);
  if (std::size_t at = kShifted.find(c); at != std::string_view::npos) c = kUnshifted[at];
  static constexpr std::string_view kRows[] = {"qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static constexpr std::uint8_t kRowStarts[] = {0x10, 0x1E, 0x2B};
  for (std::size_t row = 0; row < 3; ++row) {
    if (std::size_t at = kRows[row].find(c); at != std::string_view::npos) {
      return static_cast<std::uint8_t>(kRowStarts[row] + at);
    }
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + c - '1');
  if (c == '0') return 0x81;
  if (c == '-') return 0x82;
  if (c == '=') return 0x83;
  return 0;
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8 (read as Alt).
std::uint8_t ModifiersOf(int parameter) {
  if (parameter < 2 || parameter > 16) return 0;
  const int bits = parameter - 1;
  std::uint8_t modifiers = 0;
  if (bits & 1) modifiers |= kShiftModifier;
  if (bits & (2 | 8)) modifiers |= kAltModifier;
  if (bits & 4) modifiers |= kCtrlModifier;
  return modifiers;
}

// The numbers of "n ; n ; n" (an empty one is -1; a sub-parameter after ':'
// is left out); false when the parameters are not of that form (a private
// marker, an intermediate byte).
bool Numbers(std::string_view parameters, std::array<int, 3>& numbers, std::size_t& count) {
  numbers = {-1, -1, -1};
  count = 0;
  int value = -1;
  bool sub = false;
  for (char c : parameters) {
    if (c >= '0' && c <= '9') {
      if (sub) continue;
      value = value < 0 ? 0 : value;
      value = value >= kLargestNumber ? kLargestNumber : value * 10 + (c - '0');
    } else if (c == ':') {
      sub = true;
    } else if (c == ';') {
      if (count < numbers.size()) numbers[count] = value;
      ++count;
      value = -1;
      sub = false;
    } else {
      return false;
    }
  }
  if (count < numbers.size()) numbers[count] = value;
  ++count;
  return true;
}

KeyName FunctionKey(int index) {
  return static_cast<KeyName>(static_cast<int>(KeyName::kF1) + index);
}

// "ESC [ n ~": the VT220 numbering that xterm, rxvt and the linux console share.
KeyPress TildeKey(int number, std::uint8_t modifiers) {
  switch (number) {
    case 1:
    case 7:
      return NamedKey(KeyName::kHome, modifiers);
    case 2:
      return NamedKey(KeyName::kInsert, modifiers);
    case 3:
      return NamedKey(KeyName::kDelete, modifiers);
    case 4:
    case 8:
      return NamedKey(KeyName::kEnd, modifiers);
    case 5:
      return NamedKey(KeyName::kPageUp, modifiers);
    case 6:
      return NamedKey(KeyName::kPageDown, modifiers);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return NamedKey(FunctionKey(number - 11), modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return NamedKey(FunctionKey(5 + number - 17), modifiers);
    case 23:
    case 24:
      return NamedKey(FunctionKey(10 + number - 23), modifiers);
    // F13 to F20, which the linux console sends for Shift+F1 to Shift+F8.
    case 25:
    case 26:
      return NamedKey(FunctionKey(number - 25), modifiers | kShiftModifier);
    case 28:
    case 29:
      return NamedKey(FunctionKey(2 + number - 28), modifiers | kShiftModifier);
    case 31:
    case 32:
    case 33:
    case 34:
      return NamedKey(FunctionKey(4 + number - 31), modifiers | kShiftModifier);
    default:
      return NamedKey(KeyName::kUnknown, modifiers);
  }
}

// A final letter of CSI or SS3 that names a key, or kNone.
KeyName LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return KeyName::kUp;
    case 'B':
      return KeyName::kDown;
    case 'C':
      return KeyName::kRight;
    case 'D':
      return KeyName::kLeft;
    case 'H':
      return KeyName::kHome;
    case 'F':
      return KeyName::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P');
    default:
      return KeyName::kNone;
  }
}

KeyPress CsiKey(std::string_view parameters, std::uint8_t final) {
  std::array<int, 3> n{};
  std::size_t count = 0;
  if (!Numbers(parameters, n, count)) return NamedKey(KeyName::kUnknown);
  const bool none = parameters.empty();
  const std::uint8_t modifiers = count >= 2 ? ModifiersOf(n[1]) : 0;
  if (KeyName name = LetterKey(final); name != KeyName::kNone) return NamedKey(name, modifiers);
  switch (final) {
    case '~':
      // xterm's modifyOtherKeys form: "ESC [ 27 ; modifiers ; character ~".
      if (n[0] == 27 && count >= 3) {
        return n[2] > 0 && n[2] < 0x80 ? CharacterKey(static_cast<std::uint8_t>(n[2]), modifiers)
                                       : NamedKey(KeyName::kUnknown, modifiers);
      }
      return TildeKey(n[0], modifiers);
    case 'u':  // "ESC [ character ; modifiers u", the fixterms form
      return n[0] > 0 && n[0] < 0x80 ? CharacterKey(static_cast<std::uint8_t>(n[0]), modifiers)
                                     : NamedKey(KeyName::kUnknown, modifiers);
    // SyncTERM and the other ANSI-BBS terminals.
    case 'K':
      return NamedKey(KeyName::kEnd, modifiers);
    case 'V':
      return NamedKey(KeyName::kPageUp, modifiers);
    case 'U':
      return NamedKey(KeyName::kPageDown, modifiers);
    case '@':
      // Insert alone; after a number, rxvt's Ctrl+Shift form of "ESC [ n ~".
      return none ? NamedKey(KeyName::kInsert) : TildeKey(n[0], kCtrlModifier | kShiftModifier);
    case '^':  // rxvt's Ctrl form of "ESC [ n ~"
      return TildeKey(n[0], kCtrlModifier);
    case '$':  // rxvt's Shift form of "ESC [ n ~"
      return TildeKey(n[0], kShiftModifier);
    case 'Z':
      return CharacterKey(9, modifiers | kShiftModifier);
    // rxvt's Shift with the cursor keys.
    case 'a':
      return NamedKey(KeyName::kUp, kShiftModifier);
    case 'b':
      return NamedKey(KeyName::kDown, kShiftModifier);
    case 'c':
      return NamedKey(KeyName::kRight, kShiftModifier);
    case 'd':
      return NamedKey(KeyName::kLeft, kShiftModifier);
    default:
      return NamedKey(KeyName::kUnknown, modifiers);
  }
}

// "ESC O x": cursor keys in application mode and F1 to F4 of VT100 and
// xterm, "ESC O 2 P" in older xterms; F5 as SyncTERM sends it; rxvt's Ctrl
// with the cursor keys; the keypad's Enter.
KeyPress Ss3Key(std::string_view parameters, std::uint8_t final) {
  std::array<int, 3> n{};
  std::size_t count = 0;
  if (!Numbers(parameters, n, count) || count > 1) return NamedKey(KeyName::kUnknown);
  const std::uint8_t modifiers = ModifiersOf(n[0]);
  if (KeyName name = LetterKey(final); name != KeyName::kNone) return NamedKey(name, modifiers);
  switch (final) {
    case 't':
      return NamedKey(FunctionKey(4), modifiers);
    case 'a':
      return NamedKey(KeyName::kUp, kCtrlModifier);
    case 'b':
      return NamedKey(KeyName::kDown, kCtrlModifier);
    case 'c':
      return NamedKey(KeyName::kRight, kCtrlModifier);
    case 'd':
      return NamedKey(KeyName::kLeft, kCtrlModifier);
    case 'M':
      return CharacterKey(13, modifiers);
    default:
      return NamedKey(KeyName::kUnknown, modifiers);
  }
}

// What a terminal sends when it answers a question (the door's, or one a
// program before it asked): no key on any keyboard sends one of these. A
// private marker never comes with a key; a status report ends in 'n', device
// attributes in 'c' after parameters (rxvt's Shift+Right has none), window
// reports in 't', a mode report in "$y", and the terminal's parameters in
// 'x' after seven numbers, the first 2 or 3.
bool IsAnswer(std::string_view parameters, std::uint8_t final) {
  if (!parameters.empty() &&
      (parameters.front() == '?' || parameters.front() == '>' || parameters.front() == '=')) {
    return true;
  }
  switch (final) {
    case 'n':
    case 't':
      return true;
    case 'c':
      return !parameters.empty();
    case 'y':
      return parameters.ends_with('$');
    case 'x': {
      std::array<int, 3> n{};
      std::size_t count = 0;
      return Numbers(parameters, n, count) && count == 7 && (n[0] == 2 || n[0] == 3);
    }
    default:
      return false;
  }
}

}  // namespace

KeyPress CharacterKey(std::uint8_t character, std::uint8_t modifiers) {
  KeyPress key;
  key.character = character;
  key.code = character;
  key.modifiers = modifiers;
  if (modifiers & kAltModifier) {
    if (std::uint8_t code = AltCode(character); code != 0) {
      key.code = code;
      key.extended = true;
    }
  } else if (modifiers & kCtrlModifier) {
    if (character == 9) {
      key.code = scan::kCtrlTab;
      key.extended = true;
    } else if (codepage::IsAsciiLetter(static_cast<char>(character))) {
      key.code = key.character = static_cast<std::uint8_t>(character & 0x1F);
    }
  } else if ((modifiers & kShiftModifier) && character == 9) {
    key.code = scan::kShiftTab;
    key.extended = true;
  }
  return key;
}

KeyPress NamedKey(KeyName name, std::uint8_t modifiers) {
  KeyPress key;
  key.name = name;
  key.modifiers = modifiers;
  if (name == KeyName::kNone) return CharacterKey(0, modifiers);
  if (name == KeyName::kUnknown) {
    // The PC has no code for it: it reads as the Escape its sequence began with.
    key.code = kEscape;
    return key;
  }
  const PcCodes codes = CodesOf(name);
  std::uint8_t code = 0;
  if (modifiers & kAltModifier) {
    code = codes.alt;
  } else if (modifiers & kCtrlModifier) {
    code = codes.ctrl;
  } else if (modifiers & kShiftModifier) {
    code = codes.shift;
  }
  key.code = code != 0 ? code : codes.plain;
  key.extended = true;
  return key;
}

KeyPress ScanCodeKey(std::uint8_t scanCode) {
  static constexpr std::uint8_t kModifierSets[] = {0, kShiftModifier, kCtrlModifier, kAltModifier};
  for (std::uint8_t modifiers : kModifierSets) {
    for (int n = static_cast<int>(KeyName::kUp); n <= static_cast<int>(KeyName::kF12); ++n) {
      // Plain codes first: Shift+Up is Up on the PC, and its code says only Up.
      KeyPress key = NamedKey(static_cast<KeyName>(n), modifiers);
      if (key.code == scanCode) return key;
    }
  }
  for (int c = 1; c < 0x80; ++c) {
    const auto character = static_cast<std::uint8_t>(c);
    if ((c >= 'A' && c <= 'Z') || kShifted.find(static_cast<char>(c)) != std::string_view::npos ||
        (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 13) || c == 0x7F) {
      continue;  // the same key as a character tried already or later
    }
    KeyPress key = CharacterKey(character, kAltModifier);
    if (key.extended && key.code == scanCode) return key;
  }
  if (scanCode == scan::kShiftTab) return CharacterKey(9, kShiftModifier);
  if (scanCode == scan::kCtrlTab) return CharacterKey(9, kCtrlModifier);
  KeyPress unknown;
  unknown.code = scanCode;
  unknown.extended = true;
  unknown.name = KeyName::kUnknown;
  return unknown;
}

std::string KeyPressBytes(const KeyPress& key) {
  if (key.code == 0) return {};
  std::string bytes;
  if (key.extended) bytes.push_back('\0');
  bytes.push_back(static_cast<char>(key.code));
  return bytes;
}

void KeySequenceDecoder::Emit(KeyPress key, std::vector<KeyPress>& keys) {
  if (meta_) {
    key = key.name == KeyName::kNone ? CharacterKey(key.character, key.modifiers | kAltModifier)
                                     : NamedKey(key.name, key.modifiers | kAltModifier);
  }
  keys.push_back(key);
  state_ = State::kText;
  meta_ = false;
  parameters_.clear();
  overlong_ = false;
}

void KeySequenceDecoder::CutShort(std::vector<KeyPress>& keys) {
  const bool bare = parameters_.empty() && !overlong_;
  switch (state_) {
    case State::kText:
      return;
    case State::kEscape:
      Emit(CharacterKey(kEscape), keys);
      return;
    case State::kEscapeEscape:
      Emit(CharacterKey(kEscape, kAltModifier), keys);
      return;
    case State::kCsi:
      Emit(bare ? CharacterKey('[', kAltModifier) : NamedKey(KeyName::kUnknown), keys);
      return;
    case State::kSs3:
      Emit(bare ? CharacterKey('O', kAltModifier) : NamedKey(KeyName::kUnknown), keys);
      return;
    case State::kConsole:
      Emit(NamedKey(KeyName::kUnknown), keys);
      return;
  }
}

void KeySequenceDecoder::Complete(std::uint8_t final, std::vector<KeyPress>& keys) {
  if (state_ == State::kCsi && IsAnswer(parameters_, final)) {
    // An answer is never held with Alt: an ESC before it was typed alone.
    const bool escape = meta_;
    state_ = State::kText;
    meta_ = false;
    parameters_.clear();
    overlong_ = false;
    ++answers_;
    if (escape) keys.push_back(CharacterKey(kEscape));
    return;
  }
  KeyPress key;
  if (state_ == State::kConsole) {
    // The linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
    key = final >= 'A' && final <= 'E' ? NamedKey(FunctionKey(final - 'A'))
                                       : NamedKey(KeyName::kUnknown);
  } else if (state_ == State::kSs3) {
    key = Ss3Key(parameters_, final);
  } else {
    key = CsiKey(parameters_, final);
  }
  Emit(key, keys);
}

void KeySequenceDecoder::Feed(std::uint8_t byte, std::int64_t nowMs, std::vector<KeyPress>& keys) {
  // A byte that comes too late for the held ones finds them handed on already.
  Expire(nowMs, keys);
  last_ms_ = nowMs;
  switch (state_) {
    case State::kText:
      break;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        return;
      }
      if (byte == kEscape) {
        state_ = State::kEscapeEscape;
        return;
      }
      if (byte == 0) {
        // A NUL is no key, and no Alt with it: the ESC was typed alone.
        Emit(CharacterKey(kEscape), keys);
        break;
      }
      Emit(CharacterKey(byte, kAltModifier), keys);
      return;
    case State::kEscapeEscape:
      if (byte == '[' || byte == 'O') {
        meta_ = true;
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        return;
      }
      Emit(CharacterKey(kEscape, kAltModifier), keys);
      break;
    case State::kCsi:
      if (byte == '[' && parameters_.empty() && !overlong_) {
        state_ = State::kConsole;
        return;
      }
      // rxvt ends its Shift form with '$', which is no final byte.
      if (byte == '$' && !parameters_.empty() &&
          parameters_.find_first_not_of("0123456789") == std::string::npos) {
        Complete(byte, keys);
        return;
      }
      [[fallthrough]];
    case State::kSs3:
    case State::kConsole:
      if (IsFinal(byte)) {
        Complete(byte, keys);
        return;
      }
      if (IsParameter(byte) && state_ != State::kConsole) {
        if (parameters_.size() < kLongest) {
          parameters_.push_back(static_cast<char>(byte));
        } else {
          overlong_ = true;
        }
        return;
      }
      // A byte no sequence holds: the sequence was cut short before it.
      CutShort(keys);
      break;
  }
  if (byte == kEscape) {
    state_ = State::kEscape;
    return;
  }
  keys.push_back(CharacterKey(byte));
}

void KeySequenceDecoder::Expire(std::int64_t nowMs, std::vector<KeyPress>& keys) {
  if (Holding() && nowMs >= DueAtMs()) CutShort(keys);
}

}  // namespace codec
