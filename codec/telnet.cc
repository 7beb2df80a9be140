#include "codec/telnet.h"

namespace platform::telnet {

std::string Offer() {
  return std::string{static_cast<char>(kIac),  static_cast<char>(kWill),
                     static_cast<char>(kEcho), static_cast<char>(kIac),
                     static_cast<char>(kWill), static_cast<char>(kSuppressGoAhead)};
}

void Escape(std::uint8_t byte, std::string& out) {
  out.push_back(static_cast<char>(byte));
  if (byte == kIac) out.push_back(static_cast<char>(kIac));
}

void Decoder::Answer(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  const bool weOffered = option == kEcho || option == kSuppressGoAhead;
  std::uint8_t answer = 0;
  switch (verb) {
    case kDo:
      // A yes to what we offered needs no answer; anything else we refuse.
      if (!weOffered) answer = kWont;
      break;
    case kWill:
      // The client suppressing go-aheads suits us; the rest it must not do.
      answer = option == kSuppressGoAhead ? kDo : kDont;
      break;
    default:
      // WONT and DONT switch something off, which is always accepted.
      return;
  }
  if (answer == 0) return;
  bool& done = answered_[verb == kDo ? 0 : 1][option];
  if (done) return;
  done = true;
  replies.push_back(static_cast<char>(kIac));
  replies.push_back(static_cast<char>(answer));
  replies.push_back(static_cast<char>(option));
}

void Decoder::Feed(std::uint8_t byte, std::string& data, std::string& replies) {
  switch (state_) {
    case State::kCarriageReturn:
      state_ = State::kData;
      // CR NUL is a bare carriage return; CR LF stays as it came.
      if (byte == 0) return;
      [[fallthrough]];
    case State::kData:
      if (byte == kIac) {
        state_ = State::kCommand;
      } else {
        data.push_back(static_cast<char>(byte));
        if (byte == '\r') state_ = State::kCarriageReturn;
      }
      return;
    case State::kCommand:
      if (byte == kIac) {
        data.push_back(static_cast<char>(byte));
        state_ = State::kData;
      } else if (byte >= kWill) {
        verb_ = byte;
        state_ = State::kOption;
      } else if (byte == kSb) {
        state_ = State::kSub;
      } else {
        state_ = State::kData;  // a two-byte command: nothing for the door
      }
      return;
    case State::kOption:
      Answer(verb_, byte, replies);
      state_ = State::kData;
      return;
    case State::kSub:
      if (byte == kIac) state_ = State::kSubCommand;
      return;
    case State::kSubCommand:
      // IAC SE ends the sub-negotiation; IAC IAC is a data byte inside it.
      state_ = byte == kSe ? State::kData : State::kSub;
      return;
  }
}

}  // namespace platform::telnet
