#include "codec/key_sequence.h"

namespace codec {
namespace {

constexpr std::uint8_t kEscape = 0x1B;

bool IsParameter(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;  // parameter and intermediate bytes
}
bool IsFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// "ESC [ n ~": the VT220 numbering that xterm, rxvt and the linux console share.
std::uint8_t TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kInsert;
    case 3:
      return scan::kDelete;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPageUp;
    case 6:
      return scan::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(scan::kF1 + number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(scan::kF1 + 5 + number - 17);
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    default:
      return 0;
  }
}

// "ESC [ x" with no parameters; End, Insert and the page keys also in the
// forms that SyncTERM and other ANSI-BBS terminals send.
std::uint8_t CsiLetterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
    case 'K':
      return scan::kEnd;
    case '@':
      return scan::kInsert;
    case 'V':
      return scan::kPageUp;
    case 'U':
      return scan::kPageDown;
    case 'Z':
      return scan::kShiftTab;
    default:
      return 0;
  }
}

// "ESC O x": cursor keys in application mode and F1 to F4 of VT100 and
// xterm; F5 as SyncTERM sends it.
std::uint8_t Ss3Key(std::uint8_t final) {
  switch (final) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(scan::kF1 + final - 'P');
    case 't':
      return static_cast<std::uint8_t>(scan::kF1 + 4);
    default:
      return 0;
  }
}

}  // namespace

void KeySequenceDecoder::Release(std::string& keys) {
  keys += held_;
  held_.clear();
  state_ = State::kText;
}

void KeySequenceDecoder::Complete(std::uint8_t final, std::string& keys) {
  // What lies between the introducer and the final byte.
  std::string_view parameters = std::string_view(held_).substr(2);
  std::uint8_t key = 0;
  if (state_ == State::kConsole) {
    // The linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
    if (parameters.size() == 1 && final >= 'A' && final <= 'E') {
      key = static_cast<std::uint8_t>(scan::kF1 + final - 'A');
    }
  } else if (state_ == State::kSs3) {
    if (parameters.empty()) key = Ss3Key(final);
  } else if (parameters.empty()) {
    key = CsiLetterKey(final);
  } else if (final == '~' && parameters.size() <= 2 &&
             parameters.find_first_not_of("0123456789") == std::string_view::npos) {
    int number = 0;
    for (char digit : parameters) number = number * 10 + (digit - '0');
    key = TildeKey(number);
  }
  if (key != 0) keys.push_back(static_cast<char>(key));
  held_.clear();
  state_ = State::kText;
}

void KeySequenceDecoder::Feed(std::uint8_t byte, std::int64_t nowMs, std::string& keys) {
  // A byte that comes too late for the held ones finds them handed on already.
  Expire(nowMs, keys);
  last_ms_ = nowMs;
  switch (state_) {
    case State::kText:
      break;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        held_.push_back(static_cast<char>(byte));
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        return;
      }
      Release(keys);
      break;
    case State::kCsi:
      if (byte == '[' && held_.size() == 2) {
        held_.push_back(static_cast<char>(byte));
        state_ = State::kConsole;
        return;
      }
      [[fallthrough]];
    case State::kSs3:
    case State::kConsole:
      if (IsFinal(byte)) {
        Complete(byte, keys);
        return;
      }
      if (IsParameter(byte) && state_ != State::kConsole && held_.size() < kLongest) {
        held_.push_back(static_cast<char>(byte));
        return;
      }
      Release(keys);
      break;
  }
  if (byte == kEscape) {
    held_.push_back(static_cast<char>(byte));
    state_ = State::kEscape;
    return;
  }
  keys.push_back(static_cast<char>(byte));
}

void KeySequenceDecoder::Expire(std::int64_t nowMs, std::string& keys) {
  if (Holding() && nowMs >= DueAtMs()) Release(keys);
}

}  // namespace codec
