#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/line.h"

namespace platform {

// The caller on a pair of file descriptors: a socket, a pipe or a tty.
// Output collects in a buffer that goes out when it fills, before every wait
// for input, on a flush and at the end, so a screen costs a few writes.
// End of file, a hang-up or a reset connection means the carrier is gone.
class FdLine final : public Line {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  FdLine(int readDescriptor, int writeDescriptor);
  ~FdLine() override;

  bool Initialise(int port) override;
  std::string DriverInfo(int port) override;
  void Transmit(int port, std::uint8_t byte) override;
  std::uint8_t Receive(int port) override;
  PortStatus Status(int port) override;
  void FlushOutput(int port) override;
  void Deinitialise(int port) override;
  void Drain() override;
  int InputDescriptor() const override { return carrier_ ? read_ : -1; }

  // For tests and diagnostics.
  std::size_t WriteCalls() const { return write_calls_; }
  bool Carrier() const { return carrier_; }

 private:
  // Takes whatever has arrived without blocking; waits up to timeout ms.
  void Gather(int timeoutMs);
  void RestoreTerminal();

  int read_;
  int write_;
  bool carrier_ = true;
  std::vector<std::uint8_t> output_;
  std::deque<std::uint8_t> input_;
  std::size_t write_calls_ = 0;
  bool raw_ = false;
  termios saved_{};
};

}  // namespace platform
