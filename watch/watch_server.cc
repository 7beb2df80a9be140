#include "watch/watch_server.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "codec/escape.h"
#include "platform/process/environment.h"
#include "platform/rendezvous/directories.h"

namespace watch {
namespace {

enum class Probe { kFree, kLive, kSomethingElse, kUnusable };

// Whether a door answers on the socket. One that died left its socket behind:
// nothing listens, so the connection is refused and the name is taken back.
// A socket that goes between the look and the connection was free.
Probe ProbeSocket(const std::string& path, std::string& reason) {
  platform::Result<platform::NameFacts> facts = platform::LookAt(path);
  if (!facts) {
    reason = path + ": " + facts.Why();
    return Probe::kUnusable;
  }
  if (facts->kind == platform::NameFacts::kMissing) return Probe::kFree;
  if (facts->kind != platform::NameFacts::kSocket) {
    reason = path + " is not a socket; it is left alone";
    return Probe::kSomethingElse;
  }
  platform::Result<platform::LocalSocket> probe = platform::LocalSocket::Connect(path);
  if (probe || probe.FailedWith(std::errc::resource_unavailable_try_again)) return Probe::kLive;
  if (probe.FailedWith(std::errc::no_such_file_or_directory)) return Probe::kFree;
  if (probe.FailedWith(std::errc::filename_too_long)) {
    reason = path + ": the name is too long for a socket";
    return Probe::kUnusable;
  }
  if (probe.FailedWith(std::errc::connection_refused)) {
    platform::Result<void> removed = platform::RemoveName(path);
    if (!removed && !removed.FailedWith(std::errc::no_such_file_or_directory)) {
      reason = "cannot remove the stale " + path + ": " + removed.Why();
      return Probe::kUnusable;
    }
    return Probe::kFree;
  }
  reason = path + ": " + probe.Why();
  return Probe::kUnusable;
}

// Only the door's own user, or root, may watch it.
bool PeerAllowed(const platform::LocalSocket& socket) {
  std::optional<std::uint32_t> user = socket.PeerUser();
  return user && (*user == platform::EffectiveUser() || *user == 0);
}

void WakeForWatchers(void* server) {
  static_cast<WatchServer*>(server)->Service();
}

std::string ModeDigits(std::uint32_t mode) {
  return std::to_string((mode >> 6) & 7) + std::to_string((mode >> 3) & 7) +
         std::to_string(mode & 7);
}

}  // namespace

platform::Result<void> PrepareWatchDirectory(const std::string& directory) {
  using platform::Failure;
  if (directory.empty()) return Failure{"no watch directory given"};
  if (platform::Result<void> made = platform::MakeDirectory(directory, 0700); !made) {
    return Failure{"cannot create " + directory + ": " + made.Why()};
  }
  platform::Result<platform::NameFacts> looked = platform::LookAt(directory);
  if (!looked) return Failure{directory + ": " + looked.Why()};
  const platform::NameFacts& facts = *looked;
  if (facts.kind == platform::NameFacts::kMissing) {
    return Failure{directory + ": " +
                   std::make_error_code(std::errc::no_such_file_or_directory).message()};
  }
  if (facts.kind != platform::NameFacts::kDirectory) {
    return Failure{directory + " is not a directory"};
  }
  if (facts.owner != platform::EffectiveUser()) {
    return Failure{directory + " belongs to another user (uid " + std::to_string(facts.owner) +
                   ")"};
  }
  if ((facts.mode & 022) != 0) {
    return Failure{directory + " can be written by others (mode " + ModeDigits(facts.mode) + ")"};
  }
  return {};
}

std::string NodeSocketPath(const std::string& directory, int node) {
  return directory + "/node" + std::to_string(node) + ".sock";
}

std::uint8_t WatchKeyboard::ReadKey() {
  if (queued_.empty()) return inner_->ReadKey();
  std::uint8_t key = queued_.front();
  queued_.pop_front();
  return key;
}

void WatchKeyboard::Queue(std::string_view keys) {
  for (char key : keys) {
    if (queued_.size() >= kMaxQueued) return;
    queued_.push_back(static_cast<std::uint8_t>(key));
  }
}

platform::Result<std::unique_ptr<WatchServer>> WatchServer::Open(
    const WatchServerOptions& options) {
  using platform::Failure;
  if (platform::Result<void> ready = PrepareWatchDirectory(options.directory); !ready) {
    return Failure{ready.Why()};
  }
  // Doors starting together take their names one at a time, so none can
  // replace a socket another has just made in place of a stale one.
  platform::DirectoryClaim claim(options.directory);
  const int first = options.node.value_or(1);
  const int last = options.node.value_or(255);
  // Why the last node tried was passed over; the failure's words if none is left.
  std::string reason;
  for (int node = first; node <= last; ++node) {
    std::string path = NodeSocketPath(options.directory, node);
    Probe probe = ProbeSocket(path, reason);
    if (probe == Probe::kUnusable) return Failure{reason};
    // Whatever else holds the name is left alone; only a node asked for is lost.
    if (probe == Probe::kSomethingElse) {
      if (options.node) return Failure{reason};
      continue;
    }
    if (probe == Probe::kLive) {
      reason =
          "node " + std::to_string(node) + " is already published by a running door (" + path + ")";
      continue;
    }
    platform::Result<platform::LocalSocket> socket = platform::LocalSocket::Listen(path);
    if (!socket) {
      // Another door may have taken the name in between: then try the next one.
      if (socket.FailedWith(std::errc::address_in_use)) {
        reason = "node " + std::to_string(node) + " was just taken by another door (" + path + ")";
        continue;
      }
      return Failure{"cannot listen on " + path + ": " + socket.Why()};
    }
    return std::unique_ptr<WatchServer>(new WatchServer(options, std::move(*socket), node, path));
  }
  if (reason.empty()) reason = "no free node number in " + options.directory;
  return Failure{reason};
}

WatchServer::WatchServer(const WatchServerOptions& options, platform::LocalSocket socket, int node,
                         std::string path)
    : options_(options), listen_(std::move(socket)), node_(node), path_(std::move(path)) {
  platform::Result<platform::NameFacts> facts = platform::LookAt(path_);
  if (facts && facts->kind == platform::NameFacts::kSocket) inode_ = facts->inode;
  status_ = CurrentStatus();
}

WatchServer::~WatchServer() {
  Shutdown();
}

std::size_t WatchServer::Active() const {
  return static_cast<std::size_t>(std::count_if(
      watchers_.begin(), watchers_.end(), [](const auto& w) { return w->greeted && w->Open(); }));
}

Status WatchServer::CurrentStatus() const {
  Status status;
  status.node = static_cast<std::uint8_t>(node_);
  if (options_.summary) {
    WatchSummary summary = options_.summary();
    status.userName = summary.userName.substr(0, kMaxName);
    status.speed = summary.speed;
    status.secondsLeft = summary.secondsLeft;
    status.idleSeconds = summary.idleSeconds;
    status.screen = summary.screen;
  }
  return status;
}

void WatchServer::Service() {
  if (!listen_.IsOpen()) return;
  Accept();
  for (auto& watcher : watchers_) {
    if (watcher->Open()) Read(*watcher);
    if (watcher->Open()) Flush(*watcher);
  }
  Expire();
  Sweep();
}

void WatchServer::Accept() {
  // Bounded, so a storm of connections cannot keep the door from its caller.
  for (int round = 0; round < 32; ++round) {
    platform::LocalSocket socket = listen_.Accept();
    if (!socket.IsOpen()) return;  // nobody else is waiting
    if (!PeerAllowed(socket)) continue;
    auto watcher = std::make_unique<Watcher>();
    watcher->socket = std::move(socket);
    watcher->connected = watcher->since = platform::TheClock().Seconds();
    // Served by the same handler as the listening socket, which serves every
    // watcher: it runs once for whichever of them woke the wait.
    platform::AddWakeSource(watcher->socket.Descriptor(), &WakeForWatchers, this);
    watchers_.push_back(std::move(watcher));
    Watcher& newcomer = *watchers_.back();
    // A watcher says hello as it connects: read at once, it is judged as what
    // it is, not as a silent connection.
    Read(newcomer);
    const auto open =
        std::count_if(watchers_.begin(), watchers_.end(), [](const auto& w) { return w->Open(); });
    if (static_cast<std::size_t>(open) <= kMaxWatchers) continue;
    if (Watcher* yielding = GivingWay(newcomer)) {
      if (yielding->greeted) ++dropped_;
      Close(*yielding);
    } else {
      Close(newcomer);  // every place is held by a watcher that reads
    }
  }
}

// Whether a watcher has read anything of what waited for it since it was
// last looked at, and whether anything still waits for it.
void WatchServer::Observe(Watcher& watcher, std::int32_t now) {
  // Judged by what it has read, not by what the system took for it: the
  // system holds far more than a stalled watcher could be let keep.
  const std::size_t unread = watcher.socket.Unread();
  const std::uint64_t read = watcher.sent - std::min<std::uint64_t>(unread, watcher.sent);
  watcher.waiting = unread > 0 || !watcher.frames.empty();
  if (read > watcher.read || !watcher.waiting) watcher.since = now;
  watcher.read = std::max(watcher.read, read);
}

// Who leaves when every place is held and one more comes: a connection that
// has not said hello (the oldest first), else a watcher that has let what
// waits for it lie a second or more, or has read nothing since its hello (the
// longest without reading first). One that keeps up never gives way, so a
// watcher that reads always finds a place whatever silent or stalled peers
// hold the others. None: the newcomer is turned away.
WatchServer::Watcher* WatchServer::GivingWay(const Watcher& newcomer) {
  const std::int32_t now = platform::TheClock().Seconds();
  Watcher* silent = nullptr;
  Watcher* stalled = nullptr;
  for (auto& candidate : watchers_) {
    Watcher& w = *candidate;
    if (&w == &newcomer || !w.Open()) continue;
    if (!w.greeted) {
      if (!silent || w.connected < silent->connected) silent = &w;
      continue;
    }
    Observe(w, now);
    if (!w.waiting || (now - w.since < 1 && w.read > 0)) continue;
    const auto key = [](const Watcher& x) { return std::tuple(x.since, x.read, x.connected); };
    if (!stalled || key(w) < key(*stalled)) stalled = &w;
  }
  return silent ? silent : stalled;
}

void WatchServer::Read(Watcher& watcher) {
  char buffer[512];
  // At most a few kilobytes a wait: a watcher that floods the door with
  // messages cannot keep it from the caller.
  for (int round = 0; round < 8 && watcher.Open(); ++round) {
    platform::LocalSocket::Transfer got = watcher.socket.ReceiveSome(buffer, sizeof buffer);
    if (got.outcome == platform::LocalSocket::Transfer::kWouldBlock) return;
    if (got.outcome != platform::LocalSocket::Transfer::kMoved) {
      Close(watcher);  // gone, or a reset connection
      return;
    }
    watcher.reader.Feed(std::string_view(buffer, got.bytes));
    while (auto message = watcher.reader.Next()) {
      if (auto* hello = std::get_if<WatcherHello>(&*message)) {
        if (watcher.greeted) {
          Close(watcher);
          return;
        }
        Greet(watcher, *hello);
      } else if (auto* keys = std::get_if<Keys>(&*message)) {
        // Keys from a watcher that did not ask for them, or before its hello,
        // break the protocol: a read-only watcher stays read-only.
        if (!watcher.greeted || !watcher.keys) {
          Close(watcher);
          return;
        }
        options_.keyboard->Queue(keys->keys);
      }
      if (!watcher.Open()) return;
    }
    if (watcher.reader.Failed()) {
      Close(watcher);
      return;
    }
  }
}

void WatchServer::Greet(Watcher& watcher, const WatcherHello& hello) {
  DoorHello answer;
  answer.node = static_cast<std::uint8_t>(node_);
  if (hello.version != kVersion) {
    // Told our version so it can say why, then let go.
    Queue(watcher, Encode(answer));
    Flush(watcher);
    Close(watcher);
    return;
  }
  // The first greeted watcher starts the copy every watcher shares; a later
  // one shares that page but is told the figures of the moment it came.
  const bool first = Active() == 0;
  if (first) {
    Shown() = Snapshot(platform::Page());
    status_ = CurrentStatus();
  }
  watcher.greeted = true;
  watcher.since = platform::TheClock().Seconds();  // its time to read starts with its hello
  watcher.keys = hello.wantsKeys && options_.keyboard != nullptr;
  answer.keysAllowed = watcher.keys;
  Queue(watcher, Encode(answer));
  Queue(watcher, Encode(first ? status_ : CurrentStatus()));
  Queue(watcher, Encode(Shown()));
}

void WatchServer::Queue(Watcher& watcher, std::string frame) {
  if (!watcher.Open()) return;
  if (watcher.pending + frame.size() > kBacklogBytes) {
    if (watcher.resynced) {
      // It had a fresh page and took nothing since: it has stopped reading.
      ++dropped_;
      Close(watcher);
      return;
    }
    // Falling behind: what it missed is replaced by the page as it is now.
    // A frame it has begun to take must be finished first.
    while (watcher.frames.size() > (watcher.offset > 0 ? 1u : 0u)) watcher.frames.pop_back();
    watcher.pending = watcher.frames.empty() ? 0 : watcher.frames.front().size() - watcher.offset;
    watcher.resynced = true;
    ++resyncs_;
    std::string fresh = Encode(status_) + Encode(Shown());
    watcher.pending += fresh.size();
    Append(watcher, std::move(fresh));
    return;  // the fresh page already holds what this frame would have brought
  }
  watcher.pending += frame.size();
  Append(watcher, std::move(frame));
}

// What is queued between two sends goes out in one write: a watcher is sent
// one piece a wait, however many frames it holds. Only a piece the watcher
// has begun to take is left as it is, so that a fresh page can still take
// the place of all that follows it.
void WatchServer::Append(Watcher& watcher, std::string frame) {
  const bool begun = watcher.frames.size() == 1 && watcher.offset > 0;
  if (watcher.frames.empty() || begun) {
    watcher.frames.push_back(std::move(frame));
  } else {
    watcher.frames.back() += frame;
  }
}

void WatchServer::Flush(Watcher& watcher) {
  bool took = false;
  while (watcher.Open() && !watcher.frames.empty()) {
    const std::string& frame = watcher.frames.front();
    platform::LocalSocket::Transfer sent =
        watcher.socket.SendSome(std::string_view(frame).substr(watcher.offset));
    ++writes_;
    if (sent.outcome == platform::LocalSocket::Transfer::kWouldBlock) break;
    if (sent.outcome != platform::LocalSocket::Transfer::kMoved) {
      Close(watcher);
      return;
    }
    took = true;
    watcher.sent += sent.bytes;
    watcher.offset += sent.bytes;
    watcher.pending -= sent.bytes;
    if (watcher.offset == frame.size()) {
      watcher.frames.pop_front();
      watcher.offset = 0;
    }
  }
  if (took) watcher.resynced = false;
}

void WatchServer::Expire() {
  const std::int32_t now = platform::TheClock().Seconds();
  for (auto& watcher : watchers_) {
    if (!watcher->Open()) continue;
    if (!watcher->greeted) {
      // A connection that never says hello only holds a place; what it sends
      // short of a hello buys it no time.
      if (now - watcher->connected > kStallSeconds) Close(*watcher);
      continue;
    }
    Observe(*watcher, now);
    if (now - watcher->since > kStallSeconds) {
      ++dropped_;
      Close(*watcher);
    }
  }
}

void WatchServer::Close(Watcher& watcher) {
  if (!watcher.Open()) return;
  platform::RemoveWakeSource(watcher.socket.Descriptor());
  watcher.socket.Close();
  watcher.frames.clear();
  watcher.pending = 0;
}

void WatchServer::Sweep() {
  std::erase_if(watchers_, [](const auto& w) { return !w->Open(); });
}

void WatchServer::Refresh(const page::TextPage& page) {
  if (!listen_.IsOpen()) return;
  Expire();
  Sweep();
  if (Active() == 0) return;  // no watcher: publishing costs nothing
  Publish(page);
}

FullPage& WatchServer::Shown() {
  if (!shown_) shown_ = std::make_unique<FullPage>();
  return *shown_;
}

// Apart from Refresh, which every wait calls: the page copied here takes 4 KiB
// of stack, which an unwatched door at a prompt then never touches.
[[gnu::noinline]] void WatchServer::Publish(const page::TextPage& page) {
  Status status = CurrentStatus();
  FullPage now_shown = Snapshot(page);
  FullPage& shown = Shown();
  Changes changes = Difference(shown, now_shown);
  bool moved = !(changes.state == shown.state);
  shown = now_shown;
  std::string statusFrame = status == status_ ? std::string() : Encode(status);
  status_ = status;
  std::string changesFrame = changes.runs.empty() && !moved ? std::string() : Encode(changes);
  for (auto& watcher : watchers_) {
    if (!watcher->greeted) continue;
    if (!statusFrame.empty()) Queue(*watcher, statusFrame);
    if (!changesFrame.empty()) Queue(*watcher, changesFrame);
    Flush(*watcher);
  }
  Sweep();
}

void WatchServer::End(const page::TextPage& page) {
  Refresh(page);
  for (auto& watcher : watchers_) {
    if (!watcher->greeted) continue;
    Queue(*watcher, Encode(watch::End{}));
    Flush(*watcher);
  }
  Shutdown();
}

void WatchServer::Shutdown() {
  for (auto& watcher : watchers_) Close(*watcher);
  watchers_.clear();
  if (!listen_.IsOpen()) return;
  platform::RemoveWakeSource(listen_.Descriptor());
  listen_.Close();
  // Removed only while it is still ours, never a later door's.
  platform::Result<platform::NameFacts> facts = platform::LookAt(path_);
  if (facts && facts->kind == platform::NameFacts::kSocket && facts->inode == inode_)
    (void)platform::RemoveName(path_);
}

std::optional<int> StartWatchServer(const std::string& directory, std::optional<int> node,
                                    WatchSummaryHook summary) {
  static WatchKeyboard keyboard(&platform::TheKeyboard());
  static std::unique_ptr<WatchServer> server;
  WatchServerOptions options;
  options.directory = directory;
  options.node = node;
  options.summary = summary;
  options.keyboard = &keyboard;
  platform::Result<std::unique_ptr<WatchServer>> opened = WatchServer::Open(options);
  if (!opened) {
    // Never to the caller: standard error may be the caller's line.
    platform::NoteForSysop(platform::MessagePrefix() + "not watchable: " + opened.Why(),
                           platform::LogLevel::kWarning);
    return std::nullopt;
  }
  server = std::move(*opened);
  platform::UseKeyboard(&keyboard);
  platform::AddPageView(server.get());
  platform::AddWakeSource(server->ListenDescriptor(), &WakeForWatchers, server.get());
  return server->Node();
}

}  // namespace watch
