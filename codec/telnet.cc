#include "codec/telnet.h"

#include <string_view>

namespace codec::telnet {

namespace {

std::string Command(std::uint8_t verb, std::uint8_t option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string CharacterMode() {
  return Command(kWill, kEcho) + Command(kWill, kSuppressGoAhead);
}

}  // namespace

std::string Offer() {
  return CharacterMode() + Command(kDo, kWindowSize);
}

std::string OfferAskingTerminalType() {
  return CharacterMode() + Command(kDo, kTerminalType) + Command(kDo, kWindowSize);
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
      if (option == kTerminalType && asked_type_) {
        // The yes to our request: now the client is asked for the type.
        bool& sent = answered_[1][option];
        if (sent) return;
        sent = true;
        for (std::uint8_t b : {kIac, kSb, kTerminalType, kSend, kIac, kSe}) {
          replies.push_back(static_cast<char>(b));
        }
        return;
      }
      // The yes to our request for the window size: the size follows.
      if (option == kWindowSize && asked_size_) return;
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

void Decoder::EndSub() {
  // "NAWS width height", each 16 bits, high byte first; only when asked.
  if (asked_size_ && sub_.size() == 5 && static_cast<std::uint8_t>(sub_[0]) == kWindowSize) {
    auto at = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(sub_[i])); };
    window_width_ = at(1) << 8 | at(2);
    window_height_ = at(3) << 8 | at(4);
    return;
  }
  // "TERMINAL-TYPE IS name", and only as the answer to our question.
  if (!asked_type_ || !answered_[1][kTerminalType] || sub_.size() < 2 ||
      static_cast<std::uint8_t>(sub_[0]) != kTerminalType ||
      static_cast<std::uint8_t>(sub_[1]) != kIs) {
    return;
  }
  terminal_type_.clear();
  for (char c : std::string_view(sub_).substr(2)) {
    // Only what can stand in a log line and a status line.
    if (c > ' ' && c < 0x7F) terminal_type_.push_back(c);
  }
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
        sub_.clear();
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
      if (byte == kIac) {
        state_ = State::kSubCommand;
      } else if (sub_.size() < kLongestType + 2) {
        sub_.push_back(static_cast<char>(byte));
      }
      return;
    case State::kSubCommand:
      // IAC SE ends the sub-negotiation; IAC IAC is a data byte inside it
      // (a window 255 wide is sent so).
      if (byte == kSe) {
        EndSub();
        state_ = State::kData;
        return;
      }
      if (byte == kIac && sub_.size() < kLongestType + 2) sub_.push_back(static_cast<char>(byte));
      state_ = State::kSub;
      return;
  }
}

}  // namespace codec::telnet
