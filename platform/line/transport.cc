/*
 * Turns the chosen line options into a pair of open descriptors, a display name and a modem flag,
 * or into a Failure whose text says what stood in the way. OpenTransport picks the route by kind:
 * standard input and output and an inherited descriptor are taken as they are, while TCP and
 * serial lines are opened here. Nothing is read or written yet, and no state is kept between
 * calls.
 */
#include "platform/line/transport.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

Result<void> DescriptorCanCarryACaller(int descriptor) {
  const std::string named = "descriptor " + std::to_string(descriptor);
  // F_GETFD serves two checks: it fails on a number that is not open, and its flags tell an
  // inherited descriptor from one opened here.
  const int flags = descriptor < 0 ? -1 : ::fcntl(descriptor, F_GETFD);
  if (flags < 0) return Failure{named + " is not open"};
  // Every descriptor that survived the exec into this program has
  // close-on-exec clear, while every file the door opens has it set.
  if (flags & FD_CLOEXEC)
    return Failure{named + " was opened by the door itself, not handed to it"};
  const int mode = ::fcntl(descriptor, F_GETFL) & O_ACCMODE;
  if (mode != O_RDWR) {
    return Failure{named + " is open for " + (mode == O_RDONLY ? "reading" : "writing") +
                   " only; a caller's line is read and written"};
  }
  struct stat info {};
  // Only regular files and directories are refused, so sockets, terminals and read-write pipes
  // pass, as does a descriptor that fstat cannot examine.
  if (::fstat(descriptor, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
    return Failure{named + " is a " + (S_ISREG(info.st_mode) ? "file" : "directory") +
                   ", not a connection to a caller"};
  }
  return {};
}

namespace {

// A BBS that opened a port for the door is on the same machine or near it.
constexpr int kConnectTimeoutMs = 10000;

std::string Reason(int error) {
  return std::strerror(error);
}

// Connects without blocking for ever on an address that never answers.
int ConnectTo(const addrinfo& address, int& error) {
  // The socket stays non-blocking after it is returned, so whoever reads or writes it must expect
  // EAGAIN.
  int s = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                   address.ai_protocol);
  if (s < 0) {
    error = errno;
    return -1;
  }
  if (::connect(s, address.ai_addr, address.ai_addrlen) == 0) return s;
  if (errno != EINPROGRESS) {
    error = errno;
    ::close(s);
    return -1;
  }
  pollfd out{s, POLLOUT, 0};
  int ready;
  // A signal restarts the wait with the full timeout, so the limit runs from the last
  // interruption.
  while ((ready = ::poll(&out, 1, kConnectTimeoutMs)) < 0 && errno == EINTR) {
  }
  // Stands when poll runs out of time or fails; otherwise SO_ERROR overwrites it, with 0 for a
  // completed connection.
  int result = ETIMEDOUT;
  socklen_t size = sizeof result;
  if (ready > 0) ::getsockopt(s, SOL_SOCKET, SO_ERROR, &result, &size);
  if (result != 0) {
    error = result;
    ::close(s);
    return -1;
  }
  return s;
}

Result<Transport> OpenTcp(const LineOptions& options) {
  // A colon marks a bare IPv6 address: host ::1 with port 5000 is shown as [::1]:5000, while the
  // lookup gets the host without brackets.
  const bool bare6 = options.host.find(':') != std::string::npos;
  const std::string where = (bare6 ? "[" + options.host + "]" : options.host) + ":" + options.port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int lookup = ::getaddrinfo(options.host.c_str(), options.port.c_str(), &hints, &found);
  if (lookup != 0) return Failure{"cannot find " + where + ": " + ::gai_strerror(lookup)};
  int failure = ECONNREFUSED;
  int s = -1;
  // Addresses are tried in the order given until one connects; if none does, the last one's error
  // is reported.
  for (addrinfo* a = found; a && s < 0; a = a->ai_next) s = ConnectTo(*a, failure);
  ::freeaddrinfo(found);
  if (s < 0) return Failure{"cannot connect to " + where + ": " + Reason(failure)};
  Transport transport;
  transport.read = transport.write = s;
  transport.name = "tcp " + where;
  return transport;
}

Result<Transport> OpenSerial(const LineOptions& options) {
  const std::string& device = options.device;
  // Not waiting for DCD to open, and never becoming our controlling terminal.
  int d = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (d < 0) return Failure{"cannot open " + device + ": " + Reason(errno)};
  if (!::isatty(d)) {
    ::close(d);
    return Failure{device + " is not a terminal"};
  }
  Transport transport;
  transport.read = transport.write = d;
  transport.name = "serial " + device;
  transport.modemCarrier = true;
  return transport;
}

}  // namespace

Result<Transport> OpenTransport(const LineOptions& options) {
  Transport transport;
  switch (options.kind) {
    case LineKind::kStdio:
      transport.read = STDIN_FILENO;
      transport.write = STDOUT_FILENO;
      transport.name = "stdio";
      return transport;
    case LineKind::kDescriptor: {
      // Standard input and output skip this check, since each need only work in one direction.
      if (Result<void> usable = DescriptorCanCarryACaller(options.descriptor); !usable) {
        return Failure{usable.Why()};
      }
      transport.read = transport.write = options.descriptor;
      transport.name = "fd " + std::to_string(options.descriptor);
      return transport;
    }
    case LineKind::kTcp:
      return OpenTcp(options);
    case LineKind::kSerial:
      return OpenSerial(options);
  }
  return Failure{"unknown line"};
}

}  // namespace platform
