#pragma once

#include <cstdint>
#include <string>

namespace codec {

// The byte the door reads for a cursor, editing or function key: its PC scan
// code, which is what the sysop's keyboard gives once its leading 0 has been
// taken as no key.
namespace scan {
inline constexpr std::uint8_t kShiftTab = 15;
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
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace scan

// Keys as a caller's terminal sends them. A terminal sends a cursor, editing
// or function key as an escape sequence (CSI "ESC [ ... final", SS3 "ESC O x",
// and the linux console's "ESC [ [ x"); each becomes the one byte the door
// reads for that key from the PC keyboard. A well-formed sequence that names
// no PC key (a modified key, a report the door never asked for) is dropped,
// as the sysop's keyboard drops keys it has no code for. Every other byte
// passes unchanged. An ESC, and a sequence cut short, wait for the rest only
// for a short while; then they are the keys they were typed as.
class KeySequenceDecoder {
 public:
  // How long a held ESC waits for the rest of a sequence. A terminal sends a
  // sequence in one piece, while nobody types a second key that fast.
  static constexpr std::int64_t kWaitMs = 50;
  // A sequence longer than this is no key; its bytes go on as typed.
  static constexpr std::size_t kLongest = 12;

  // Takes one byte received at `nowMs` (milliseconds of any steady clock);
  // appends the keys it completes to `keys`.
  void Feed(std::uint8_t byte, std::int64_t nowMs, std::string& keys);
  // Once the wait is over, hands on what is held as the keys it was.
  void Expire(std::int64_t nowMs, std::string& keys);
  bool Holding() const { return !held_.empty(); }
  // When held bytes stop waiting; only meaningful while Holding().
  std::int64_t DueAtMs() const { return last_ms_ + kWaitMs; }

 private:
  enum class State { kText, kEscape, kCsi, kSs3, kConsole };
  // Hands on the held bytes as typed and starts afresh.
  void Release(std::string& keys);
  void Complete(std::uint8_t final, std::string& keys);

  State state_ = State::kText;
  std::string held_;  // the sequence so far, from its ESC
  std::int64_t last_ms_ = 0;
};

}  // namespace codec
