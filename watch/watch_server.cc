#include "watch/watch_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/escape.h"

namespace platform {
namespace {

std::string SystemError(int error) {
  return std::strerror(error);
}

// Fills in a socket address; false when the name is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

sockaddr* AsAddress(sockaddr_un& address) {
  return reinterpret_cast<sockaddr*>(&address);
}

enum class Probe { kFree, kLive, kUnusable };

// Whether a door answers on the socket. One that died left its socket behind:
// nothing listens, so the connection is refused and the name is taken back.
Probe ProbeSocket(const std::string& path, std::string& reason) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return Probe::kFree;
    reason = path + ": " + SystemError(errno);
    return Probe::kUnusable;
  }
  if (!S_ISSOCK(status.st_mode)) {
    reason = path + " is not a socket; it is left alone";
    return Probe::kUnusable;
  }
  sockaddr_un address;
  if (!SocketAddress(path, address)) {
    reason = path + ": the name is too long for a socket";
    return Probe::kUnusable;
  }
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) {
    reason = "socket: " + SystemError(errno);
    return Probe::kUnusable;
  }
  int result = ::connect(probe, AsAddress(address), sizeof address);
  int error = errno;
  ::close(probe);
  if (result == 0 || error == EAGAIN || error == EINPROGRESS) return Probe::kLive;
  if (error == ECONNREFUSED) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      reason = "cannot remove the stale " + path + ": " + SystemError(errno);
      return Probe::kUnusable;
    }
    return Probe::kFree;
  }
  reason = path + ": " + SystemError(error);
  return Probe::kUnusable;
}

// Binds and listens on the path; -1 with errno when that fails.
int Listen(const std::string& path) {
  sockaddr_un address;
  if (!SocketAddress(path, address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) return -1;
  // The socket file is made without group or other access from the start.
  mode_t saved = ::umask(077);
  int bound = ::bind(descriptor, AsAddress(address), sizeof address);
  int error = errno;
  ::umask(saved);
  if (bound != 0 || ::listen(descriptor, 8) != 0) {
    if (bound == 0) error = errno;
    ::close(descriptor);
    if (bound == 0) ::unlink(path.c_str());
    errno = error;
    return -1;
  }
  return descriptor;
}

// Only the door's own user, or root, may watch it.
bool PeerAllowed(int descriptor) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::geteuid() || credentials.uid == 0;
}

void WakeForWatchers(void* server) {
  static_cast<WatchServer*>(server)->Service();
}

// A watcher's descriptor only has to wake the wait; the listening socket's
// handler serves every watcher.
void WakeOnly(void*) {}

}  // namespace

std::string DefaultWatchDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  return std::string(runtime) + "/brinvale";
}

std::string PrepareWatchDirectory(const std::string& directory) {
  if (directory.empty()) return "no watch directory given";
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return "cannot create " + directory + ": " + SystemError(errno);
  }
  struct stat status {};
  if (::lstat(directory.c_str(), &status) != 0) return directory + ": " + SystemError(errno);
  if (!S_ISDIR(status.st_mode)) return directory + " is not a directory";
  if (status.st_uid != ::geteuid()) {
    return directory + " belongs to another user (uid " + std::to_string(status.st_uid) + ")";
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return directory + " can be written by others (mode " +
           std::to_string((status.st_mode >> 6) & 7) + std::to_string((status.st_mode >> 3) & 7) +
           std::to_string(status.st_mode & 7) + ")";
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

std::unique_ptr<WatchServer> WatchServer::Open(const WatchServerOptions& options,
                                               std::string& reason) {
  reason = PrepareWatchDirectory(options.directory);
  if (!reason.empty()) return nullptr;
  const int first = options.node.value_or(1);
  const int last = options.node.value_or(255);
  for (int node = first; node <= last; ++node) {
    std::string path = NodeSocketPath(options.directory, node);
    Probe probe = ProbeSocket(path, reason);
    if (probe == Probe::kUnusable) return nullptr;
    if (probe == Probe::kLive) {
      reason =
          "node " + std::to_string(node) + " is already published by a running door (" + path + ")";
      continue;
    }
    int descriptor = Listen(path);
    if (descriptor < 0) {
      // Another door may have taken the name in between: then try the next one.
      if (errno == EADDRINUSE) {
        reason = "node " + std::to_string(node) + " was just taken by another door (" + path + ")";
        continue;
      }
      reason = "cannot listen on " + path + ": " + SystemError(errno);
      return nullptr;
    }
    reason.clear();
    return std::unique_ptr<WatchServer>(new WatchServer(options, descriptor, node, path));
  }
  if (reason.empty()) reason = "no free node number in " + options.directory;
  return nullptr;
}

WatchServer::WatchServer(const WatchServerOptions& options, int descriptor, int node,
                         std::string path)
    : options_(options), listen_(descriptor), node_(node), path_(std::move(path)) {
  struct stat status {};
  if (::stat(path_.c_str(), &status) == 0) inode_ = status.st_ino;
  status_ = CurrentStatus();
}

WatchServer::~WatchServer() {
  Shutdown();
}

std::size_t WatchServer::Active() const {
  return static_cast<std::size_t>(
      std::count_if(watchers_.begin(), watchers_.end(), [](const auto& w) { return w->greeted; }));
}

watch::Status WatchServer::CurrentStatus() const {
  watch::Status status;
  status.node = static_cast<std::uint8_t>(node_);
  if (options_.summary) {
    WatchSummary summary = options_.summary();
    status.userName = summary.userName.substr(0, watch::kMaxName);
    status.speed = summary.speed;
    status.secondsLeft = summary.secondsLeft;
    status.idleSeconds = summary.idleSeconds;
    status.screen = summary.screen;
  }
  return status;
}

void WatchServer::Service() {
  if (listen_ < 0) return;
  Accept();
  for (auto& watcher : watchers_) {
    if (watcher->descriptor >= 0) Read(*watcher);
    if (watcher->descriptor >= 0) Flush(*watcher);
  }
  Sweep();
}

void WatchServer::Accept() {
  // Bounded, so a storm of connections cannot keep the door from its caller.
  for (int round = 0; round < 32; ++round) {
    int descriptor = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: nobody else is waiting
    }
    if (!PeerAllowed(descriptor) || watchers_.size() >= kMaxWatchers) {
      ::close(descriptor);
      continue;
    }
    auto watcher = std::make_unique<Watcher>();
    watcher->descriptor = descriptor;
    watcher->since = TheClock().Seconds();
    AddWakeSource(descriptor, &WakeOnly, nullptr);
    watchers_.push_back(std::move(watcher));
  }
}

void WatchServer::Read(Watcher& watcher) {
  char buffer[512];
  // At most a few kilobytes a wait: a watcher that floods the door with
  // messages cannot keep it from the caller.
  for (int round = 0; round < 8 && watcher.descriptor >= 0; ++round) {
    ssize_t got = ::recv(watcher.descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {
      Close(watcher);  // gone, or a reset connection
      return;
    }
    watcher.reader.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    while (auto message = watcher.reader.Next()) {
      if (auto* hello = std::get_if<watch::WatcherHello>(&*message)) {
        if (watcher.greeted) {
          Close(watcher);
          return;
        }
        Greet(watcher, *hello);
      } else if (auto* keys = std::get_if<watch::Keys>(&*message)) {
        // Keys from a watcher that did not ask for them, or before its hello,
        // break the protocol: a read-only watcher stays read-only.
        if (!watcher.greeted || !watcher.keys) {
          Close(watcher);
          return;
        }
        options_.keyboard->Queue(keys->keys);
      }
      if (watcher.descriptor < 0) return;
    }
    if (watcher.reader.Failed()) {
      Close(watcher);
      return;
    }
  }
}

void WatchServer::Greet(Watcher& watcher, const watch::WatcherHello& hello) {
  watch::DoorHello answer;
  answer.node = static_cast<std::uint8_t>(node_);
  if (hello.version != watch::kVersion) {
    // Told our version so it can say why, then let go.
    Queue(watcher, watch::Encode(answer));
    Flush(watcher);
    Close(watcher);
    return;
  }
  // The first greeted watcher starts the copy every watcher shares.
  if (Active() == 0) {
    shown_ = watch::Snapshot(Page());
    status_ = CurrentStatus();
  }
  watcher.greeted = true;
  watcher.keys = hello.wantsKeys && options_.keyboard != nullptr;
  answer.keysAllowed = watcher.keys;
  Queue(watcher, watch::Encode(answer));
  Queue(watcher, watch::Encode(status_));
  Queue(watcher, watch::Encode(shown_));
}

void WatchServer::Queue(Watcher& watcher, std::string frame) {
  if (watcher.descriptor < 0) return;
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
    std::string status = watch::Encode(status_);
    std::string page = watch::Encode(shown_);
    watcher.pending += status.size() + page.size();
    watcher.frames.push_back(std::move(status));
    watcher.frames.push_back(std::move(page));
    return;  // the fresh page already holds what this frame would have brought
  }
  watcher.pending += frame.size();
  watcher.frames.push_back(std::move(frame));
}

void WatchServer::Flush(Watcher& watcher) {
  bool took = false;
  while (watcher.descriptor >= 0 && !watcher.frames.empty()) {
    const std::string& frame = watcher.frames.front();
    ssize_t sent = ::send(watcher.descriptor, frame.data() + watcher.offset,
                          frame.size() - watcher.offset, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (sent < 0) {
      Close(watcher);
      return;
    }
    took = true;
    watcher.offset += static_cast<std::size_t>(sent);
    watcher.pending -= static_cast<std::size_t>(sent);
    if (watcher.offset == frame.size()) {
      watcher.frames.pop_front();
      watcher.offset = 0;
    }
  }
  std::int32_t now = TheClock().Seconds();
  if (took || watcher.frames.empty()) {
    watcher.since = now;
    if (took) watcher.resynced = false;
  } else if (now - watcher.since > kStallSeconds) {
    ++dropped_;
    Close(watcher);
  }
}

void WatchServer::Close(Watcher& watcher) {
  if (watcher.descriptor < 0) return;
  RemoveWakeSource(watcher.descriptor);
  ::close(watcher.descriptor);
  watcher.descriptor = -1;
  watcher.frames.clear();
  watcher.pending = 0;
}

void WatchServer::Sweep() {
  std::erase_if(watchers_, [](const auto& w) { return w->descriptor < 0; });
}

void WatchServer::Refresh(const TextPage& page) {
  if (listen_ < 0) return;
  const std::int32_t now = TheClock().Seconds();
  for (auto& watcher : watchers_) {
    // A connection that never says hello only holds a place.
    if (!watcher->greeted && now - watcher->since > kStallSeconds) Close(*watcher);
  }
  Sweep();
  if (Active() == 0) return;  // no watcher: publishing costs nothing
  watch::Status status = CurrentStatus();
  watch::FullPage now_shown = watch::Snapshot(page);
  watch::Changes changes = watch::Difference(shown_, now_shown);
  bool moved = !(changes.state == shown_.state);
  shown_ = now_shown;
  std::string statusFrame = status == status_ ? std::string() : watch::Encode(status);
  status_ = status;
  std::string changesFrame =
      changes.runs.empty() && !moved ? std::string() : watch::Encode(changes);
  for (auto& watcher : watchers_) {
    if (!watcher->greeted) continue;
    if (!statusFrame.empty()) Queue(*watcher, statusFrame);
    if (!changesFrame.empty()) Queue(*watcher, changesFrame);
    Flush(*watcher);
  }
  Sweep();
}

void WatchServer::End(const TextPage& page) {
  Refresh(page);
  for (auto& watcher : watchers_) {
    if (!watcher->greeted) continue;
    Queue(*watcher, watch::Encode(watch::End{}));
    Flush(*watcher);
  }
  Shutdown();
}

void WatchServer::Shutdown() {
  for (auto& watcher : watchers_) Close(*watcher);
  watchers_.clear();
  if (listen_ < 0) return;
  RemoveWakeSource(listen_);
  ::close(listen_);
  listen_ = -1;
  // Removed only while it is still ours, never a later door's.
  struct stat status {};
  if (::lstat(path_.c_str(), &status) == 0 && status.st_ino == inode_) ::unlink(path_.c_str());
}

void StartWatchServer(const std::string& directory, std::optional<int> node,
                      WatchSummaryHook summary) {
  static WatchKeyboard keyboard(&TheKeyboard());
  static std::unique_ptr<WatchServer> server;
  WatchServerOptions options;
  options.directory = directory;
  options.node = node;
  options.summary = summary;
  options.keyboard = &keyboard;
  std::string reason;
  server = WatchServer::Open(options, reason);
  if (!server) {
    std::fprintf(stderr, "brinvale: not watchable: %s\n", EscapeControls(reason).c_str());
    return;
  }
  UseKeyboard(&keyboard);
  AddPageView(server.get());
  AddWakeSource(server->ListenDescriptor(), &WakeForWatchers, server.get());
}

}  // namespace platform
