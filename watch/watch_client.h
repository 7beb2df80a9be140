#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/rendezvous/local_socket.h"
#include "watch/door_feed.h"
#include "watch/watch_protocol.h"

// The watcher's side: one connection to a running door's socket, and the
// list of the doors running in a watch directory.
namespace watch {

class WatchSession {
 public:
  enum class State { kWaiting, kEnded, kLost, kBroken };

  // Connects and says hello; a failure with the reason when no door answers.
  static platform::Result<std::unique_ptr<WatchSession>> Connect(const std::string& path,
                                                                 bool wantKeys);
  WatchSession(const WatchSession&) = delete;
  WatchSession& operator=(const WatchSession&) = delete;

  // Readable when the door has sent something; for a wait.
  int Descriptor() const { return socket_.Descriptor(); }
  // Takes what has arrived (waiting up to timeoutMs for it) and applies it.
  // kWaiting while the door runs; kEnded after its end, kLost when it went
  // without one, kBroken when it sent what this side cannot read (Error()).
  State Receive(int timeoutMs);
  // Waits until the door has greeted and sent its first page, or the timeout.
  bool WaitForPage(int timeoutMs);
  State CurrentState() const { return state_; }
  const std::string& Error() const { return feed_.Error(); }

  bool KeysAllowed() const { return feed_.Hello() && feed_.Hello()->keysAllowed; }
  int Node() const { return feed_.Hello() ? feed_.Hello()->node : 0; }
  bool HasPage() const { return feed_.HasPage(); }
  page::TextPage Page() const { return ToTextPage(feed_.Copy()); }
  const std::optional<watch::Status>& Status() const { return feed_.CurrentStatus(); }
  // Bells the door rang since the last call (none for the first page).
  std::uint32_t TakeBells() { return feed_.TakeBells(); }
  // Messages applied so far, for tests that wait for a change.
  std::size_t Messages() const { return feed_.Messages(); }

  // False when the door is gone.
  bool SendKeys(std::string_view keys);

 private:
  explicit WatchSession(platform::LocalSocket socket) : socket_(std::move(socket)) {}

  platform::LocalSocket socket_;
  State state_ = State::kWaiting;
  DoorFeed feed_;
};

struct RunningNode {
  int node = 0;
  std::string path;
  std::optional<Status> status;  // none: the door did not answer in time
  std::string problem;           // why, when it did not
};

struct AttachOutcome {
  enum How { kDetached, kEnded, kLost, kFailed } how = kFailed;
  std::string message;  // why, for kFailed and a stream this side cannot read
};
inline constexpr std::uint8_t kDetachKey = 0x1D;  // Ctrl-]

// Shows the door's page live on this terminal (standard input and output)
// until the sysop presses Ctrl-] or the door ends; the last page stays on
// the terminal. With keys, the sysop's keys go to the door as its own.
AttachOutcome AttachToDoor(const std::string& path, bool keys);

// Every node<N>.sock in the directory whose door answers, in node order.
// Sockets nobody listens on any more are left out. A failure with the reason
// when the directory cannot be read; none when it does not exist yet.
platform::Result<std::vector<RunningNode>> ListRunningNodes(const std::string& directory,
                                                            int timeoutMs);

}  // namespace watch
