/*
 * Moves bytes between a caller's descriptors and two in-memory queues. Transmitted bytes wait in
 * one until Drain writes them out; Gather polls and reads into the other, which Receive and Status
 * consult. Trouble on either side clears the carrier flag, which is never set again and ends both
 * loops.
 */
#include "platform/fd_line.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FdLine::FdLine(int readDescriptor, int writeDescriptor)
    : read_(readDescriptor), write_(writeDescriptor) {
  // A caller who vanishes must read as a lost carrier, not kill the process.
  ::signal(SIGPIPE, SIG_IGN);
  output_.reserve(kBufferSize);
}

FdLine::~FdLine() {
  Drain();
  RestoreTerminal();
}

bool FdLine::Initialise(int) {
  if (read_ < 0 || write_ < 0) return false;
  // A caller on a tty must reach us key by key, unechoed and untranslated.
  if (!raw_ && ::isatty(read_) && ::tcgetattr(read_, &saved_) == 0) {
    // The test of raw_ above keeps a second call from saving raw settings as the ones to restore.
    termios raw = saved_;
    cfmakeraw(&raw);
    if (::tcsetattr(read_, TCSANOW, &raw) == 0) raw_ = true;
  }
  return true;
}

std::string FdLine::DriverInfo(int) {
  return "Brinvale descriptor line (stdin/stdout)";
}

void FdLine::Transmit(int, std::uint8_t byte) {
  if (!carrier_) return;
  output_.push_back(byte);
  if (output_.size() >= kBufferSize) Drain();
}

std::uint8_t FdLine::Receive(int) {
  Drain();
  while (input_.empty() && carrier_) Gather(-1);
  // Zero stands for a lost carrier, but a caller may send it too; Status tells them apart.
  if (input_.empty()) return 0;
  std::uint8_t byte = input_.front();
  input_.pop_front();
  return byte;
}

PortStatus FdLine::Status(int) {
  if (input_.empty() && carrier_) Gather(0);
  return PortStatus{!input_.empty(), carrier_};
}

void FdLine::FlushOutput(int) {
  Drain();
}

void FdLine::Deinitialise(int) {
  Drain();
  RestoreTerminal();
}

void FdLine::Drain() {
  // A write may take only part: after 1000 of 4096 bytes, the next starts at 1000 with 3096 left.
  std::size_t done = 0;
  while (carrier_ && done < output_.size()) {
    ++write_calls_;
    ssize_t written = ::write(write_, output_.data() + done, output_.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{write_, POLLOUT, 0};
      ::poll(&out, 1, -1);
      if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) carrier_ = false;
      continue;
    }
    carrier_ = false;  // EPIPE, ECONNRESET or any other failure to reach the caller
  }
  // Bytes a lost caller never took are dropped too.
  output_.clear();
}

void FdLine::Gather(int timeoutMs) {
  pollfd in{read_, POLLIN, 0};
  int ready = ::poll(&in, 1, timeoutMs);
  if (ready < 0) {
    if (errno != EINTR) carrier_ = false;
    return;
  }
  if (ready == 0) return;
  // Tested before the hang-up: the last bytes can arrive together with it and would be lost.
  if (in.revents & POLLIN) {
    std::uint8_t buffer[256];
    ssize_t got = ::read(read_, buffer, sizeof buffer);
    if (got > 0) {
      input_.insert(input_.end(), buffer, buffer + got);
      return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    carrier_ = false;  // end of file or a reset connection
    return;
  }
  if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) carrier_ = false;
}

void FdLine::RestoreTerminal() {
  if (raw_) ::tcsetattr(read_, TCSANOW, &saved_);
  // Deinitialise and the destructor both come here; clearing the flag makes the second do nothing.
  raw_ = false;
}

}  // namespace platform
