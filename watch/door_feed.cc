/*
 * Turns the bytes a door sends into a watcher's view of it. Feed hands them to the reader and Take
 * applies the whole messages one by one: a single hello first, then a full page before any
 * changes. Leaving kWaiting is final, so later bytes are ignored while the last copy of the page
 * stays readable.
 */
#include "watch/door_feed.h"

namespace watch {

void DoorFeed::Take(DoorMessage& message) {
  ++messages_;
  if (auto* hello = std::get_if<DoorHello>(&message)) {
    if (hello_ || hello->version != kVersion) {
      state_ = State::kBroken;
      error_ = hello_ ? "a second hello"
                      : "the door speaks protocol version " + std::to_string(hello->version) +
                            ", this watcher version " + std::to_string(kVersion);
    }
    hello_ = *hello;
    return;
  }
  if (!hello_) {
    state_ = State::kBroken;
    error_ = "the door did not begin with a hello";
    return;
  }
  if (auto* page = std::get_if<FullPage>(&message)) {
    Apply(*page, copy_);
    // The first page's bells rang before this watcher came.
    if (!hasPage_) bellsHeard_ = copy_.state.bells;
    hasPage_ = true;
  } else if (auto* changes = std::get_if<Changes>(&message)) {
    if (!hasPage_) {
      state_ = State::kBroken;
      error_ = "changes before the first page";
      return;
    }
    Apply(*changes, copy_);
  } else if (auto* status = std::get_if<Status>(&message)) {
    status_ = *status;
  } else if (std::holds_alternative<End>(message)) {
    state_ = State::kEnded;
  }
}

DoorFeed::State DoorFeed::Feed(std::string_view bytes) {
  if (state_ != State::kWaiting) return state_;
  reader_.Feed(bytes);
  while (state_ == State::kWaiting) {
    std::optional<DoorMessage> message = reader_.Next();
    if (!message) break;
    Take(*message);
  }
  // Next returns nothing both for an unfinished frame and for a bad one; Failed tells them apart.
  if (state_ == State::kWaiting && reader_.Failed()) {
    state_ = State::kBroken;
    error_ = reader_.Error();
  }
  return state_;
}

std::uint32_t DoorFeed::TakeBells() {
  // Unsigned subtraction stays right when the count wraps: from 4294967295 to 2 gives 3 bells.
  std::uint32_t rung = copy_.state.bells - bellsHeard_;
  bellsHeard_ = copy_.state.bells;
  return rung;
}

}  // namespace watch
