#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/key_sequence.h"

namespace platform {

// The caller's window in characters; 0 for what is not known.
struct ScreenSize {
  int width = 0;
  int height = 0;
  bool operator==(const ScreenSize&) const = default;
};

struct PortStatus {
  bool dataReady = false;
  bool carrier = false;
};

// The caller's line, shaped after the seven calls a serial driver answers.
// Ports are numbered from 0 (the first port), as the driver counts them.
// It answers as that driver did, with a bool or a status and never a Result:
// the door's input loop asks it for every key, the tests' fake line gives the
// same plain answers, and a line that fails is a carrier that went.
class Line {
 public:
  virtual ~Line() = default;

  // True when a driver serves the port and it is ready for the other calls.
  virtual bool Initialise(int port) = 0;
  virtual std::string DriverInfo(int port) = 0;
  // Queues one byte; waits while the line cannot take more.
  virtual void Transmit(int port, std::uint8_t byte) = 0;
  // Queues the bytes in order, exactly as Transmit would one by one; a line
  // that can take a block at once saves a call per byte.
  virtual void TransmitBytes(int port, std::string_view bytes) {
    for (char c : bytes) Transmit(port, static_cast<std::uint8_t>(c));
  }
  // Takes the next received byte; waits until one is there.
  virtual std::uint8_t Receive(int port) = 0;
  // Takes the next key press whole, with its name and modifiers where the
  // line knows them; a line that knows only bytes gives the next as a
  // character.
  virtual codec::KeyPress ReceiveKey(int port) { return codec::CharacterKey(Receive(port)); }
  virtual PortStatus Status(int port) = 0;
  // Returns once every queued byte has gone out.
  virtual void FlushOutput(int port) = 0;
  virtual void Deinitialise(int port) = 0;

  // Pushes out what is buffered without the driver's port semantics; called
  // before every wait so the caller sees everything that was written.
  virtual void Drain() = 0;
  // A descriptor that becomes readable when input or hang-up arrives, or -1.
  virtual int InputDescriptor() const { return -1; }
  // Received bytes that may begin a key sequence wait for the rest until the
  // clock's Milliseconds() reads this, then count as keys; a line resting from
  // a flood reads on then. -1 when nothing is due. A wait for input must end
  // by then.
  virtual std::int64_t HeldUntilMs() const { return -1; }
  // The line has asked the caller's terminal something (which character set
  // it shows) and takes the answer until the clock's Milliseconds() reads
  // this; -1 when it waits for no answer.
  virtual std::int64_t AskingUntilMs() const { return -1; }
  // The caller was on the line and is gone: a wait is then pointless.
  virtual bool CarrierLost() const { return false; }
  // The line's state can change without its descriptor waking a wait (a
  // modem's carrier line), so it must be looked at every second.
  virtual bool NeedsTicks() const { return false; }
  // A wait that watched InputDescriptor() has just returned, and says whether
  // it was ready, so the line need not ask the kernel again at once.
  virtual void AfterWait(bool ready) { (void)ready; }
  // The caller's window as the line last heard it (telnet NAWS, a pty's
  // window size), 0 for each dimension it was not told.
  virtual ScreenSize CallerScreenSize() const { return {}; }

  // While another program speaks its own protocol on the line (a file
  // transfer), bytes pass as they are both ways: telnet's layer is still
  // undone and redone, but no keys, reports or character set come between.
  virtual void SetRawBytes(bool raw) { (void)raw; }
  // What has been received and not yet taken, as bytes.
  virtual std::string TakeRawBytes(int port) {
    std::string bytes;
    while (Status(port).dataReady) bytes.push_back(static_cast<char>(Receive(port)));
    return bytes;
  }
};

}  // namespace platform
