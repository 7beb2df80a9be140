#include "page/escape_reader.h"

#include <algorithm>
#include <cstring>

namespace page {
namespace {

constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kCancel = 0x18;
constexpr std::uint8_t kSubstitute = 0x1A;
constexpr std::uint8_t kEscapeByte = 0x1B;
constexpr int kLargestParameter = 9999;

bool IsControl(std::uint8_t byte) {
  return byte < 0x20;
}

bool IsIntermediate(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}

bool IsFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

bool OpensString(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

}  // namespace

inline void EscapeReader::TakeDigit(std::uint8_t byte) {
  if (count_ > kParametersKept) return;
  int& value = parameters_[count_ - 1];
  value = std::min(std::max(value, 0) * 10 + (byte - '0'), kLargestParameter);
}

inline void EscapeReader::TakeSeparator() {
  // Counted on past the last kept, so that the rest is dropped.
  if (count_ <= kParametersKept) ++count_;
}

EscapeReader::Step EscapeReader::Take(std::uint8_t byte) {
  if (state_ == State::kIdle) {
    if (byte != kEscapeByte) return Step::kText;
    state_ = State::kEscape;
    return Step::kTaken;
  }
  if (byte == kCancel || byte == kSubstitute) {
    state_ = State::kIdle;
    return Step::kTaken;
  }
  switch (state_) {
    case State::kEscape:
      return Escape(byte);
    case State::kEscapeIntermediate:
      if (byte == kEscapeByte) {
        state_ = State::kEscape;
      } else if (IsControl(byte)) {
        return Step::kControl;
      } else if (!IsIntermediate(byte)) {
        state_ = State::kIdle;
      }
      return Step::kTaken;
    case State::kSequence:
      return Sequence(byte);
    case State::kString:
      if (byte == kBell) {
        state_ = State::kIdle;
      } else if (byte == kEscapeByte) {
        state_ = State::kStringEscape;
      }
      return Step::kTaken;
    case State::kStringEscape:
      if (byte == '\\') {
        state_ = State::kIdle;
        return Step::kTaken;
      }
      // Any other escape ends the string and is read as itself.
      return Escape(byte);
    case State::kIdle:
      break;
  }
  return Step::kText;
}

EscapeReader::Step EscapeReader::Escape(std::uint8_t byte) {
  state_ = State::kIdle;
  if (byte == kEscapeByte) {
    state_ = State::kEscape;
  } else if (byte == '[') {
    StartSequence();
  } else if (OpensString(byte)) {
    state_ = State::kString;
  } else if (IsIntermediate(byte)) {
    state_ = State::kEscapeIntermediate;
  } else if (IsControl(byte)) {
    state_ = State::kEscape;
    return Step::kControl;
  }
  return Step::kTaken;
}

void EscapeReader::StartSequence() {
  state_ = State::kSequence;
  parameters_.fill(-1);
  count_ = 1;
  private_ = false;
  final_ = 0;
}

EscapeReader::Step EscapeReader::Sequence(std::uint8_t byte) {
  if (byte == kEscapeByte) {
    state_ = State::kEscape;
    return Step::kTaken;
  }
  if (IsControl(byte)) return Step::kControl;
  if (IsFinal(byte)) {
    state_ = State::kIdle;
    final_ = static_cast<char>(byte);
    return Step::kSequence;
  }
  if (byte == 0x7F) return Step::kTaken;  // a rubout is ignored anywhere
  if (byte >= '0' && byte <= '9') {
    TakeDigit(byte);
  } else if (byte == ';' || byte == ':') {
    TakeSeparator();
  } else {
    // A private marker (< = > ?), an intermediate, or a byte no sequence has.
    private_ = true;
  }
  return Step::kTaken;
}

const std::uint8_t* EscapeReader::TakeParameters(const std::uint8_t* at, const std::uint8_t* end) {
  if (state_ != State::kSequence) return at;
  return ReadParameters(at, end);
}

const std::uint8_t* EscapeReader::ReadParameters(const std::uint8_t* at, const std::uint8_t* end) {
  for (; at != end; ++at) {
    const std::uint8_t byte = *at;
    if (byte >= '0' && byte <= '9') {
      TakeDigit(byte);
    } else if (byte == ';' || byte == ':') {
      TakeSeparator();
    } else {
      break;
    }
  }
  return at;
}

const std::uint8_t* EscapeReader::TakeSequence(const std::uint8_t* at, const std::uint8_t* end) {
  if (state_ != State::kIdle || end - at < 3 || at[0] != kEscapeByte || at[1] != '[') return at;
  // The parameters are read in one pass; a sequence cut by the piece's end or
  // holding any other byte then goes to Take, whose '[' starts them afresh.
  parameters_.fill(-1);
  count_ = 1;
  const std::uint8_t* last = ReadParameters(at + 2, end);
  if (last == end || !IsFinal(*last)) return at;
  private_ = false;
  final_ = static_cast<char>(*last);
  return last + 1;
}

void EscapeReader::Follow(std::string_view bytes) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = at + bytes.size();
  while (at != end) {
    if (state_ == State::kIdle) {
      // Outside the codes only an escape begins one.
      const void* found = std::memchr(at, kEscapeByte, static_cast<std::size_t>(end - at));
      if (found == nullptr) return;
      at = static_cast<const std::uint8_t*>(found);
      // A whole sequence in the piece leaves the reader outside the codes
      // again: step over it, up to its final byte.
      if (end - at >= 3 && at[1] == '[') {
        const std::uint8_t* last = at + 2;
        while (last != end && *last >= 0x20 && !IsFinal(*last)) ++last;
        if (last != end && *last >= 0x20) {
          at = last + 1;
          continue;
        }
      }
    } else if (state_ == State::kSequence) {
      // Up to its final byte, only a control or an escape changes anything.
      while (at != end && *at >= 0x20 && !IsFinal(*at)) ++at;
      if (at == end) return;
    }
    Take(*at++);
  }
}

}  // namespace page
