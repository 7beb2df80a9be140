#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>

#include "codec/cursor_report.h"
#include "codec/key_sequence.h"
#include "codec/telnet.h"
#include "codec/utf8.h"
#include "platform/seam/line.h"
#include "platform/seam/session_options.h"

namespace platform {

// How the bytes on a line are to be read and written.
struct LineSetup {
  std::string name = "stdio";  // what the driver identification calls the line
  bool telnet = false;
  Charset charset = Charset::kCp437;
  // A serial device: the carrier is the modem's DCD where the device has one.
  bool modemCarrier = false;
  // A caller who accepts no byte for this long is gone.
  int stallLimitMs = 60000;
};

// The caller on a pair of file descriptors: a socket, a pipe or a tty.
// Output collects in a buffer that goes out when it fills, before every wait
// for input, on a flush and at the end, so a screen costs a few writes.
// End of file, a hang-up, a reset connection, a dropped DCD or a caller who
// stops reading means the carrier is gone. Input on a pipe or a file carries
// keys written down beforehand, by a script or a preview: its end comes
// after them, so the carrier goes when the door waits for a key once the
// keys before it have been taken. A read or write the system refuses is such
// a loss too, as the Line it implements tells failures; only opening the
// line (OpenTransport) says in words what went wrong.
class FdLine final : public Line {
 public:
  // Room for a whole screen and more, so a page usually goes out in the one
  // write made before the door waits.
  static constexpr std::size_t kBufferSize = 16384;
  // Typed-ahead keys kept at most; more waits in the kernel.
  static constexpr std::size_t kInputLimit = 4096;
  // How long a terminal asked which character set it shows has to answer.
  static constexpr int kAnswerWaitMs = 500;

  FdLine(int readDescriptor, int writeDescriptor, LineSetup setup = {});
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  bool Initialise(int port) override;
  std::string DriverInfo(int port) override;
  void Transmit(int port, std::uint8_t byte) override;
  void TransmitBytes(int port, std::string_view bytes) override;
  std::uint8_t Receive(int port) override;
  codec::KeyPress ReceiveKey(int port) override;
  PortStatus Status(int port) override;
  void FlushOutput(int port) override;
  void Deinitialise(int port) override;
  void Drain() override;
  // Nothing to watch before the door opened the line, after the carrier went,
  // or for the short rest after a wake-up that read its fill of bytes that are
  // no keys (a NUL flood must not keep the door busy).
  int InputDescriptor() const override {
    if (!initialised_ || !carrier_) return -1;
    // At the end of a pipe's keys the next wait ends at once, and the carrier
    // with it.
    if (input_ended_) return KeysSpent() ? read_ : -1;
    return Resting() ? -1 : read_;
  }

  // The line hung up (SIGHUP): the door sees a lost carrier at its next look.
  void LoseCarrier() { carrier_ = false; }
  // The process ends at once: what is not sent yet is dropped.
  void Abandon();
  bool Initialised() const { return initialised_; }
  bool CarrierLost() const override { return initialised_ && !carrier_; }
  std::int64_t HeldUntilMs() const override;
  std::int64_t AskingUntilMs() const override { return asking_ ? asked_until_ms_ : -1; }
  // A modem's carrier line wakes no wait, so it is read each second.
  bool NeedsTicks() const override { return modem_ && carrier_; }
  void AfterWait(bool ready) override;
  ScreenSize CallerScreenSize() const override { return window_; }
  void SetRawBytes(bool raw) override { raw_ = raw; }
  std::string TakeRawBytes(int port) override;
  // The window of a pty line may have changed (SIGWINCH): read it again.
  void NoteWindowChange();

  // For tests and diagnostics.
  std::size_t WriteCalls() const { return write_calls_; }
  bool Carrier() const { return carrier_; }

 private:
  // Takes what has arrived; waits up to timeout ms (-1: until something does).
  void Gather(int timeoutMs);
  // Reads what a wait found ready, without asking the kernel again.
  void Take();
  // Turns received bytes into keys; true when at least one key came of them.
  bool Decode(const std::uint8_t* bytes, std::size_t count);
  // Turns bytes that are neither telnet nor a cursor report into keys, as
  // received at `nowMs`; true when at least one key came of them.
  bool Deliver(std::string_view bytes, std::int64_t nowMs);
  // Queues decoded keys for the door; true when there was at least one.
  bool Queue(const std::vector<codec::KeyPress>& keys);
  // What the caller's terminal answered the probe with.
  void TakeReport(const codec::CursorReport& report);
  // The terminal has answered, or its time to answer is over: the line now
  // reads and writes in that character set.
  void Decide(codec::TerminalCode code, const std::string& why);
  void DecideIfDue();
  // Held bytes of a report that waited too long: dropped when they are an
  // answer cut short, else handed to `typed` as keys.
  void SettleHeldReport(std::string& typed);
  // Bytes held for a key sequence that did not come are keys after all.
  void ReleaseHeldKeys();
  void CheckModem();
  // The input has reached its end: a hang-up, or on a pipe or a file that
  // brought bytes the end of its keys, which counts once they are taken.
  void InputEnded();
  // Nothing queued, held or still to be decided: no key can come any more.
  bool KeysSpent() const;
  long WriteSome(const char* bytes, std::size_t count);
  // Encodes one byte for the caller's terminal into the buffer.
  void Encode(std::uint8_t byte);
  // Appends bytes that need no encoding, sending whenever the buffer fills.
  void Append(std::string_view bytes);
  void PrepareTerminal();
  void RestoreTerminal();
  // What the telnet client last said of its window.
  void TakeWindowSize();

  int read_;
  int write_;
  LineSetup setup_;
  bool initialised_ = false;
  bool carrier_ = true;
  // Reading rests until the clock's Milliseconds() reads this; -1: it does not.
  std::int64_t rest_until_ms_ = -1;
  bool Resting() const;
  // Looks at the line that the last wait answered already: the key loop looks
  // up to three times between waits and the screen after a key twice more,
  // while a loop that never waits must still soon see what arrives.
  static constexpr int kAnsweredLooks = 5;
  int answered_looks_ = 0;
  bool abandoned_ = false;
  bool modem_ = false;
  bool socket_ = false;
  // Input whose end comes after its keys (a pipe or a file), whether it has
  // brought any bytes, and whether it has ended.
  bool keys_before_end_ = false;
  bool received_ = false;
  bool input_ended_ = false;
  std::string output_;
  std::deque<codec::KeyPress> input_;
  bool raw_ = false;
  std::string raw_in_;  // bytes received while raw_, not yet taken
  std::size_t write_calls_ = 0;
  codec::telnet::Decoder telnet_in_;
  codec::Utf8Encoder utf8_out_;
  std::string encoded_;  // one byte's UTF-8 form, kept to save an allocation
  codec::Utf8Decoder utf8_in_;
  codec::KeySequenceDecoder sequences_;
  std::vector<codec::KeyPress> keys_;  // what the sequence decoder gave, kept to save an allocation
  std::string text_;                   // one UTF-8 character's byte, kept likewise
  // The character set in use; with --charset=auto code page 437 until the
  // caller's terminal has answered.
  Charset charset_;
  bool asking_ = false;
  std::int64_t asked_until_ms_ = 0;
  // Cursor reports are taken out of the input from the probe until one has
  // come, however late.
  bool reading_reports_ = false;
  codec::CursorReportReader reports_;
  // What the caller typed while the character set was not known yet.
  std::string undecided_;
  std::string answer_;  // an answer that said nothing, for the log
  codec::EnterFolder enter_;
  bool terminal_set_ = false;
  termios saved_{};
  ScreenSize window_;
};

}  // namespace platform
