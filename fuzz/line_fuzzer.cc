// Any bytes from a caller behind a flood of bytes that are no keys, through
// the whole line as the door reads it: telnet, UTF-8 and key sequences over a
// real socket, waits driven the way the door's key loop drives them.
// Input: a byte of options (bit 0 telnet, bit 1 UTF-8, bits 2 to 4 the kind
// of junk), a byte for the junk's size (1 to 256 KiB), then the caller's
// bytes. What must always hold: the line never stops reading while bytes
// wait for it (the whole flood is read within a second of the session's
// clock), and the keys behind the junk are exactly those the same bytes give
// on a line that had no junk before them.

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/key_sequence.h"
#include "fuzz/fuzz_support.h"
#include "platform/line/fd_line.h"
#include "platform/seam/clock.h"
#include "platform/seam/seam.h"

namespace {

class FuzzClock final : public platform::Clock {
 public:
  std::int32_t Seconds() override { return static_cast<std::int32_t>(milliseconds / 1000); }
  std::int64_t Milliseconds() override { return milliseconds; }
  void Delay(int ms) override { milliseconds += ms; }
  void WaitForInput(std::span<platform::WaitDescriptor>, int seconds, std::int64_t) override {
    milliseconds += 1000 * seconds;
  }
  std::int64_t milliseconds = 1000000;
};

FuzzClock fuzz_clock;

bool Readable(int descriptor) {
  pollfd in{descriptor, POLLIN, 0};
  return ::poll(&in, 1, 0) == 1 && (in.revents & POLLIN);
}

int Unread(int descriptor) {
  int count = 0;
  return ::ioctl(descriptor, FIONREAD, &count) == 0 ? count : 0;
}

std::string Repeated(const std::string& piece, std::size_t size) {
  std::string junk;
  while (junk.size() < size) junk += piece;
  return junk;
}

// Junk that yields no key on the line as set up; each kind ends whole, so
// the decoders stand after it as they stood before.
std::string Junk(unsigned kind, std::size_t size, const platform::LineSetup& setup) {
  const std::string iac(1, '\xFF');
  switch (kind) {
    case 1:
      // A refusal the door has answered once already, over and over.
      if (setup.telnet) return Repeated(iac + "\xFE\x01", size);  // DONT ECHO
      break;
    case 2:
      if (setup.charset == platform::Charset::kUtf8) {
        return Repeated(setup.telnet ? iac + iac : iac, size);
      }
      break;
    case 3:
      if (setup.telnet) return Repeated(iac + "\xF1", size);  // NOP
      break;
    case 4:
      // Terminal-type answers nobody asked for, one after another.
      if (setup.telnet)
        return Repeated(iac + "\xFA\x18" + std::string(1, '\0') + "xterm" + iac + "\xF0", size);
      break;
    case 5:
      if (setup.telnet) return iac + "\xFA\x18" + std::string(size, 'x') + iac + "\xF0";
      break;
    default:
      break;
  }
  return std::string(size, '\0');
}

// The keys the line hands the door for these bytes, sent as fast as the
// socket takes them. Traps when bytes wait unread for a second of the
// session's clock.
std::string KeysOf(const std::string& bytes, const platform::LineSetup& setup) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return {};
  const int line = ends[0];
  const int peer = ends[1];
  std::string keys;
  {
    platform::FdLine real(line, line, setup);
    real.Initialise(0);
    std::size_t sent = 0;
    std::int64_t deaf_ms = 0;  // time spent waiting while bytes were there to read
    for (int pass = 0; pass < 100000; ++pass) {
      while (sent < bytes.size()) {
        ssize_t n = ::send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      while (real.Status(0).dataReady) keys += codec::KeyPressBytes(real.ReceiveKey(0));
      const bool waiting = sent < bytes.size() || Unread(line) > 0;
      if (!waiting && real.HeldUntilMs() < 0) break;
      // The door's wait: the line's descriptor, until what the line holds is due.
      const int watched = real.InputDescriptor();
      const bool ready = watched >= 0 && Readable(watched);
      if (!ready) {
        const std::int64_t due = real.HeldUntilMs();
        const std::int64_t until =
            due >= 0 ? std::max(due, fuzz_clock.milliseconds) : fuzz_clock.milliseconds + 1000;
        if (waiting) deaf_ms += until - fuzz_clock.milliseconds;
        fuzz_clock.milliseconds = until;
      }
      if (watched >= 0) real.AfterWait(ready);
      if (deaf_ms >= 1000) __builtin_trap();
    }
    // Whatever is still held waits no longer.
    fuzz_clock.milliseconds += 1000;
    while (real.Status(0).dataReady) keys += codec::KeyPressBytes(real.ReceiveKey(0));
    real.Abandon();
  }
  ::close(line);
  ::close(peer);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 2 + 2048) return 0;
  fuzz::TrapProcessEnd();
  platform::UseClock(&fuzz_clock);
  platform::LineSetup setup;
  setup.telnet = (data[0] & 1) != 0;
  setup.charset = (data[0] & 2) != 0 ? platform::Charset::kUtf8 : platform::Charset::kCp437;
  const unsigned kind = (data[0] >> 2) & 7;
  const std::size_t junkSize = (std::size_t{data[1]} + 1) * 1024;
  const std::string tail(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string behind = KeysOf(Junk(kind, junkSize, setup) + tail, setup);
  if (behind != KeysOf(tail, setup)) __builtin_trap();
  platform::UseClock(nullptr);
  return 0;
}
