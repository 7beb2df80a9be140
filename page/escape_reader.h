#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace page {

// How a caller's terminal reads its escape codes, byte by byte: a control
// sequence (ESC [) runs to its final byte however many parameters it has, an
// escape with intermediates (ESC ( B) to its final byte, and the strings
// (OSC ESC ], DCS ESC P, APC ESC _, PM ESC ^, SOS ESC X) to BEL or ESC \.
// CAN and SUB abandon whatever was begun. Codes may arrive in any pieces.
class EscapeReader {
 public:
  // A terminal keeps this many parameters of a sequence and drops the rest.
  static constexpr std::size_t kParametersKept = 16;

  enum class Step : std::uint8_t {
    kText,      // not part of any escape: the byte shows or is a control
    kTaken,     // swallowed by an escape code that is under way or just done
    kControl,   // a control inside a sequence, which terminals carry out there
    kSequence,  // the final byte of a control sequence: Final() and Parameter()
  };

  Step Take(std::uint8_t byte);

  // True while the bytes taken so far end inside an escape code, so that the
  // next text would be read as part of it.
  bool Inside() const { return state_ != State::kIdle; }
  // Inside a control sequence, where TakeParameters may read on.
  bool InSequence() const { return state_ == State::kSequence; }

  // As Take for each byte, for the run of parameter bytes (digits, ';' and
  // ':') of the control sequence under way, which acts on none of them:
  // returns the first byte it did not take.
  const std::uint8_t* TakeParameters(const std::uint8_t* at, const std::uint8_t* end);

  // As Take for each byte, for a whole control sequence of parameter bytes
  // alone (ESC [ 1 ; 3 1 m) that begins at `at` while no code is under way:
  // returns the byte after its final one, or `at` when the bytes hold no such
  // sequence whole, and Take must read them one by one.
  const std::uint8_t* TakeSequence(const std::uint8_t* at, const std::uint8_t* end);

  // As Take for each byte, where only where the bytes leave the reader
  // matters (Inside), not what they meant: the parameters are not kept.
  void Follow(std::string_view bytes);

  // Of the sequence just ended.
  char Final() const { return final_; }
  // A private (ESC [ ? 7 h) or intermediate (ESC [ 1 SP q) sequence, which
  // the page has no use for.
  bool Private() const { return private_; }
  std::size_t Count() const { return count_ < kParametersKept ? count_ : kParametersKept; }
  int Parameter(std::size_t index, int fallback) const {
    return index >= Count() || parameters_[index] < 0 ? fallback : parameters_[index];
  }

 private:
  enum class State : std::uint8_t {
    kIdle,
    kEscape,
    kEscapeIntermediate,
    kSequence,
    kString,
    kStringEscape,
  };

  Step Escape(std::uint8_t byte);
  Step Sequence(std::uint8_t byte);
  void StartSequence();
  const std::uint8_t* ReadParameters(const std::uint8_t* at, const std::uint8_t* end);
  void TakeDigit(std::uint8_t byte);
  void TakeSeparator();

  State state_ = State::kIdle;
  // -1: a parameter left out, which takes the command's default.
  std::array<int, kParametersKept> parameters_{};
  std::size_t count_ = 0;
  bool private_ = false;
  char final_ = 0;
};

}  // namespace page
