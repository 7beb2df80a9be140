#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/result.h"

// Unix-domain stream sockets named in the file system, as watching uses them:
// a door listens, watchers connect, and neither side ever waits on the other
// unless it asks to.
namespace platform {

class LocalSocket {
 public:
  LocalSocket() = default;
  ~LocalSocket();
  LocalSocket(LocalSocket&& other) noexcept;
  LocalSocket& operator=(LocalSocket&& other) noexcept;
  LocalSocket(const LocalSocket&) = delete;
  LocalSocket& operator=(const LocalSocket&) = delete;

  // Listens on the path without waiting for anyone; the socket file is made
  // with no access for group or others. A failure's code is the system's
  // error number (filename_too_long for a name no socket can have).
  static Result<LocalSocket> Listen(const std::string& path);
  // Connects without waiting, so a door too busy to take connections cannot
  // hang the caller: a full backlog fails with resource_unavailable_try_again.
  static Result<LocalSocket> Connect(const std::string& path);

  // The next connection waiting on a listening socket, never blocking; closed
  // when nobody is waiting.
  LocalSocket Accept();
  // The user at the other end of a connection, as the system vouches for it.
  std::optional<std::uint32_t> PeerUser() const;

  struct Transfer {
    enum Outcome { kMoved, kWouldBlock, kEnded, kFailed } outcome = kFailed;
    std::size_t bytes = 0;
  };
  // Moves what it can at once; a peer that has gone is kEnded for a receive
  // and kFailed for a send, never a signal. An outcome rather than a Result:
  // these run for every frame a watcher is sent, and no caller has words to
  // show for them.
  Transfer SendSome(std::string_view bytes);
  Transfer ReceiveSome(char* buffer, std::size_t size);
  // Sends everything, waiting as long as it takes; false when the peer is gone.
  bool SendAll(std::string_view bytes);
  // Whether sends and receives that cannot proceed at once wait.
  void SetWaiting(bool waiting);
  // Bytes sent that the peer has not read yet, wherever they are held.
  std::size_t Unread() const;

  bool IsOpen() const { return descriptor_ >= 0; }
  int Descriptor() const { return descriptor_; }
  void Close();

 private:
  explicit LocalSocket(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

// One descriptor to wait for; the flags say what it had when the wait ended.
struct Readiness {
  int descriptor = -1;
  bool readable = false;
  bool hungUp = false;  // the other end went, or the descriptor failed
};
// Waits up to timeoutMs (-1: for ever) until one of them is readable or hung
// up. The count of those that are; 0 on a timeout or a signal, -1 when the
// wait itself failed: a count, not a Result, as every turn of a watcher's loop
// waits here and has no words to give for a failed wait.
int WaitForReadable(std::span<Readiness> descriptors, int timeoutMs);

// The monotonic clock in milliseconds, for the deadlines of such waits.
std::int64_t MonotonicMilliseconds();

// Claims a directory against other processes that claim it, so that probing,
// replacing and taking a name in it is one step for them. Released when it
// goes, or when the process dies.
class DirectoryClaim {
 public:
  // Waits at most a moment for another holder; a claim that cannot be had is
  // not held, and the caller goes on as before such claims existed.
  explicit DirectoryClaim(const std::string& directory);
  ~DirectoryClaim();
  DirectoryClaim(const DirectoryClaim&) = delete;
  DirectoryClaim& operator=(const DirectoryClaim&) = delete;

 private:
  int descriptor_ = -1;
};

}  // namespace platform
