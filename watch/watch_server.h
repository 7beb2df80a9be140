#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/seam/keyboard.h"
#include "platform/seam/seam.h"
#include "platform/rendezvous/local_socket.h"
#include "watch/watch_protocol.h"

// The door's side of watching: its page published on a Unix-domain socket
// for the sysop's watchers, who may be several, may type as the local
// keyboard when they ask to, and can never hold the caller up.
namespace watch {

// Who is on line and how the session stands, as a watcher's list shows it.
struct WatchSummary {
  std::string userName;  // code page 437
  std::int32_t speed = 0;
  std::int32_t secondsLeft = 0;
  std::int32_t idleSeconds = 0;
  std::string screen = std::string(kStartUpScreen);
};
using WatchSummaryHook = WatchSummary (*)();

// Done when the directory may hold the sockets: it exists (created with mode
// 0700 when missing), belongs to this user and no one else can write to it.
// Otherwise says what is wrong.
platform::Result<void> PrepareWatchDirectory(const std::string& directory);
std::string NodeSocketPath(const std::string& directory, int node);

// The watcher's keys in front of the keyboard it wraps: a queued key is
// pressed until read, and an extended key keeps its two reads.
class WatchKeyboard final : public platform::Keyboard {
 public:
  static constexpr std::size_t kMaxQueued = 256;
  explicit WatchKeyboard(platform::Keyboard* inner) : inner_(inner) {}
  bool Attached() const override { return inner_->Attached(); }
  bool KeyPressed() override { return !queued_.empty() || inner_->KeyPressed(); }
  std::uint8_t ReadKey() override;
  // The inner keyboard's keys whole; a watcher's from their bytes.
  codec::KeyPress ReadKeyPress() override {
    return queued_.empty() ? inner_->ReadKeyPress() : Keyboard::ReadKeyPress();
  }
  void ReadLine() override { inner_->ReadLine(); }
  int InputDescriptor() const override { return inner_->InputDescriptor(); }
  void AfterWait(bool ready) override { inner_->AfterWait(ready); }
  // Keys past the queue's bound are dropped: a watcher cannot pile up input.
  void Queue(std::string_view keys);
  std::size_t Queued() const { return queued_.size(); }

 private:
  platform::Keyboard* inner_;
  std::deque<std::uint8_t> queued_;
};

struct WatchServerOptions {
  std::string directory;
  std::optional<int> node;  // none: the first node number whose socket is free
  WatchSummaryHook summary = nullptr;
  WatchKeyboard* keyboard = nullptr;  // none: keys from watchers are refused
};

class WatchServer final : public platform::PageView {
 public:
  // A watcher may hold this much unsent; past it, it gets a fresh page.
  static constexpr std::size_t kBacklogBytes = 64 * 1024;
  // A watcher that takes nothing (or never says hello) for this long is dropped.
  static constexpr std::int32_t kStallSeconds = 10;
  // Places for connections; when all are held, a newcomer takes the place of
  // one that has not said hello or has stopped reading.
  static constexpr std::size_t kMaxWatchers = 16;

  // A failure with the reason when the socket cannot be set up; a live door
  // on the node asked for is never displaced.
  static platform::Result<std::unique_ptr<WatchServer>> Open(const WatchServerOptions& options);
  ~WatchServer() override;
  WatchServer(const WatchServer&) = delete;
  WatchServer& operator=(const WatchServer&) = delete;

  void Refresh(const page::TextPage& page) override;
  void End(const page::TextPage& page) override;
  // A watcher is attached, or still owes its hello: its deadlines and
  // figures need the door awake each second.
  bool Watched() const override { return !watchers_.empty(); }

  // Takes new connections and whatever watchers sent; never blocks.
  void Service();

  int Node() const { return node_; }
  const std::string& Path() const { return path_; }
  int ListenDescriptor() const { return listen_.Descriptor(); }
  // Watchers connected, and those of them past their hello.
  std::size_t Connected() const { return watchers_.size(); }
  std::size_t Active() const;
  // Watchers dropped for falling behind for good, and fresh pages sent instead of backlog.
  std::size_t Dropped() const { return dropped_; }
  std::size_t Resyncs() const { return resyncs_; }
  // Send calls made to watchers' sockets so far.
  std::size_t Writes() const { return writes_; }

 private:
  struct Watcher {
    platform::LocalSocket socket;
    bool greeted = false;
    bool keys = false;
    bool resynced = false;  // got a fresh page and has taken nothing since
    std::deque<std::string> frames;
    std::size_t offset = 0;  // of the first frame already sent
    std::size_t pending = 0;
    std::int32_t connected = 0;  // clock when it connected: its hello is due within the limit
    std::int32_t since = 0;      // clock when it last read or had nothing left to read
    std::uint64_t sent = 0;      // bytes handed to the system for it
    std::uint64_t read = 0;      // of those, what it has read
    bool waiting = false;        // something sent or queued for it is unread
    WatcherReader reader;
    bool Open() const { return socket.IsOpen(); }
  };

  WatchServer(const WatchServerOptions& options, platform::LocalSocket socket, int node,
              std::string path);
  // Lets go of watchers that hold a place past their limit: no hello in
  // time, or nothing read of what waits for them.
  void Expire();
  void Accept();
  static void Observe(Watcher& watcher, std::int32_t now);
  Watcher* GivingWay(const Watcher& newcomer);
  void Read(Watcher& watcher);
  void Greet(Watcher& watcher, const WatcherHello& hello);
  void Queue(Watcher& watcher, std::string frame);
  static void Append(Watcher& watcher, std::string frame);
  void Flush(Watcher& watcher);
  void Close(Watcher& watcher);
  void Sweep();  // forgets closed watchers
  Status CurrentStatus() const;
  void Shutdown();
  FullPage& Shown();
  void Publish(const page::TextPage& page);

  WatchServerOptions options_;
  platform::LocalSocket listen_;
  int node_ = 0;
  std::string path_;
  std::uint64_t inode_ = 0;
  std::vector<std::unique_ptr<Watcher>> watchers_;
  // What every greeted watcher holds: 4 KiB of cells, which an unwatched door
  // never makes.
  std::unique_ptr<FullPage> shown_;
  Status status_;
  std::size_t dropped_ = 0;
  std::size_t resyncs_ = 0;
  std::size_t writes_ = 0;
};

// For a real run: publishes the page in the directory, with the watchers' keys
// in front of the current keyboard. A directory or socket that cannot be used
// is a note for the sysop and the door runs without publishing. Returns the
// node number the session is published as, if it is.
std::optional<int> StartWatchServer(const std::string& directory, std::optional<int> node,
                                    WatchSummaryHook summary);

}  // namespace watch
