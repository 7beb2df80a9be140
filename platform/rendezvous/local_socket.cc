#include "platform/rendezvous/local_socket.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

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

int NewSocket() {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

}  // namespace

LocalSocket::~LocalSocket() {
  Close();
}

LocalSocket::LocalSocket(LocalSocket&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

LocalSocket& LocalSocket::operator=(LocalSocket&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

void LocalSocket::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

Result<LocalSocket> LocalSocket::Listen(const std::string& path) {
  sockaddr_un address;
  if (!SocketAddress(path, address)) return SystemFailure(ENAMETOOLONG);
  LocalSocket socket(NewSocket());
  if (!socket.IsOpen()) return SystemFailure(errno);
  // The socket file is made without group or other access from the start.
  mode_t saved = ::umask(077);
  int bound = ::bind(socket.descriptor_, AsAddress(address), sizeof address);
  const int bindError = errno;
  ::umask(saved);
  if (bound != 0) return SystemFailure(bindError);
  if (::listen(socket.descriptor_, 8) != 0) {
    const int listenError = errno;
    ::unlink(path.c_str());
    return SystemFailure(listenError);
  }
  return socket;
}

Result<LocalSocket> LocalSocket::Connect(const std::string& path) {
  sockaddr_un address;
  if (!SocketAddress(path, address)) return SystemFailure(ENAMETOOLONG);
  LocalSocket socket(NewSocket());
  if (!socket.IsOpen()) return SystemFailure(errno);
  if (::connect(socket.descriptor_, AsAddress(address), sizeof address) != 0) {
    // A Unix-domain connect that cannot complete at once is a full backlog.
    return SystemFailure(errno == EINPROGRESS ? EAGAIN : errno);
  }
  return socket;
}

LocalSocket LocalSocket::Accept() {
  while (descriptor_ >= 0) {
    int accepted = ::accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted >= 0) return LocalSocket(accepted);
    if (errno != EINTR) break;
  }
  return {};
}

std::optional<std::uint32_t> LocalSocket::PeerUser() const {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(descriptor_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return std::nullopt;
  }
  return credentials.uid;
}

LocalSocket::Transfer LocalSocket::SendSome(std::string_view bytes) {
  while (true) {
    ssize_t sent = ::send(descriptor_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return {Transfer::kMoved, static_cast<std::size_t>(sent)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {Transfer::kWouldBlock, 0};
    return {Transfer::kFailed, 0};
  }
}

LocalSocket::Transfer LocalSocket::ReceiveSome(char* buffer, std::size_t size) {
  while (true) {
    ssize_t got = ::recv(descriptor_, buffer, size, MSG_DONTWAIT);
    if (got > 0) return {Transfer::kMoved, static_cast<std::size_t>(got)};
    if (got == 0) return {Transfer::kEnded, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {Transfer::kWouldBlock, 0};
    return {Transfer::kEnded, 0};  // a reset connection is as good as gone
  }
}

bool LocalSocket::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void LocalSocket::SetWaiting(bool waiting) {
  int flags = ::fcntl(descriptor_, F_GETFL);
  if (flags < 0) return;
  ::fcntl(descriptor_, F_SETFL, waiting ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

std::size_t LocalSocket::Unread() const {
  int unread = 0;
  if (::ioctl(descriptor_, SIOCOUTQ, &unread) != 0 || unread < 0) return 0;
  return static_cast<std::size_t>(unread);
}

int WaitForReadable(std::span<Readiness> descriptors, int timeoutMs) {
  std::vector<pollfd> polled;
  polled.reserve(descriptors.size());
  for (const Readiness& r : descriptors) polled.push_back(pollfd{r.descriptor, POLLIN, 0});
  int ready = ::poll(polled.data(), polled.size(), timeoutMs);
  if (ready < 0) {
    for (Readiness& r : descriptors) r.readable = r.hungUp = false;
    return errno == EINTR ? 0 : -1;
  }
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    descriptors[i].readable = (polled[i].revents & POLLIN) != 0;
    descriptors[i].hungUp = (polled[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  return ready;
}

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

DirectoryClaim::DirectoryClaim(const std::string& directory) {
  descriptor_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor_ < 0) return;
  // Another door holds it only while it takes a name, so a second is plenty;
  // one stopped in that moment must not stop every door after it.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    ::poll(nullptr, 0, 5);
  }
}

DirectoryClaim::~DirectoryClaim() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace platform
