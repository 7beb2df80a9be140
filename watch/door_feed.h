#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "page/text_page.h"
#include "watch/watch_protocol.h"

// What a watcher knows of a door from the bytes the door has sent: its hello,
// its latest status and a copy of its page. Bytes in, state out, so the
// watcher's side of the protocol can be tried without a socket.
namespace watch {

class DoorFeed {
 public:
  enum class State { kWaiting, kEnded, kBroken };

  // Takes bytes as they arrive, in pieces of any size, and applies every
  // whole message; stops for good at the end or at the first fault.
  State Feed(std::string_view bytes);
  State CurrentState() const { return state_; }
  const std::string& Error() const { return error_; }

  const std::optional<DoorHello>& Hello() const { return hello_; }
  bool HasPage() const { return hasPage_; }
  const FullPage& Copy() const { return copy_; }
  const std::optional<Status>& CurrentStatus() const { return status_; }
  // Bells the door rang since the last call (none for the first page).
  std::uint32_t TakeBells();
  // Messages applied so far.
  std::size_t Messages() const { return messages_; }

 private:
  void Take(DoorMessage& message);

  State state_ = State::kWaiting;
  std::string error_;
  DoorReader reader_;
  std::optional<DoorHello> hello_;
  std::optional<Status> status_;
  FullPage copy_{};
  bool hasPage_ = false;
  std::uint32_t bellsHeard_ = 0;
  std::size_t messages_ = 0;
};

}  // namespace watch
