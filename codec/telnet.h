#pragma once

#include <cstdint>
#include <string>

namespace codec {

// The telnet protocol on a raw connection: commands and option talk removed
// from what the caller types, the data byte 0FFh doubled on the way out.
namespace telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kTerminalType = 24;
inline constexpr std::uint8_t kWindowSize = 31;  // NAWS
inline constexpr std::uint8_t kIs = 0;
inline constexpr std::uint8_t kSend = 1;

// What the door asks for when the line opens: it echoes (so the client does
// not) and there are no go-aheads, which puts clients in character mode; and
// the client is asked to tell its window size (NAWS), last, so what a client
// reads first is as it always was.
std::string Offer();
// The same, with a request that the client tell its terminal type before the
// request for its window size.
std::string OfferAskingTerminalType();

// Appends a data byte as it must travel: 0FFh doubled.
void Escape(std::uint8_t byte, std::string& out);

class Decoder {
 public:
  // Takes one received byte; appends the data bytes it yields to `data` and
  // any answer owed to the client to `replies`.
  void Feed(std::uint8_t byte, std::string& data, std::string& replies);

  // The door asked the client for TERMINAL-TYPE (OfferAskingTerminalType):
  // a client that agrees is asked for the type, once.
  void AskForTerminalType() { asked_type_ = true; }
  // What the client said its terminal is: printable ASCII, empty until told.
  const std::string& TerminalType() const { return terminal_type_; }

  // The door asked the client to tell its window size (DO NAWS, in either
  // offer): its yes needs no answer, and each size it sends is taken.
  void AskForWindowSize() { asked_size_ = true; }
  // The client's window in characters as it last said, 0 for a dimension it
  // left out or before it has said anything.
  int WindowWidth() const { return window_width_; }
  int WindowHeight() const { return window_height_; }

  // A type longer than this is cut: the protocol allows 40 characters.
  static constexpr std::size_t kLongestType = 40;

 private:
  enum class State { kData, kCarriageReturn, kCommand, kOption, kSub, kSubCommand };
  void Answer(std::uint8_t verb, std::uint8_t option, std::string& replies);
  void EndSub();

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  // Each option is answered once, so two peers that disagree cannot loop.
  bool answered_[2][256] = {};
  bool asked_type_ = false;
  bool asked_size_ = false;
  int window_width_ = 0;
  int window_height_ = 0;
  // The sub-negotiation so far: its option, then up to a type's worth.
  std::string sub_;
  std::string terminal_type_;
};

}  // namespace telnet
}  // namespace codec
