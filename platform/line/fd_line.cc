#include "platform/line/fd_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/seam/seam.h"
#include "platform/seam/signals.h"
#include "platform/seam/system_log.h"

namespace platform {
namespace {

// Received bytes that are all no keys are read on in this many chunks (64 KiB)
// at one wake-up; then the line rests a moment before it reads on, so a flood
// costs a bounded share of the processor and the key behind it still comes.
constexpr int kReadsPerGather = 16;
constexpr int kRestMs = 10;
// What one read from the caller takes at most.
constexpr std::size_t kReadSize = 4096;

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool IsSocket(int descriptor) {
  struct stat info {};
  return descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISSOCK(info.st_mode);
}

void TuneSocket(int descriptor) {
  int on = 1;
  // Keys and screens are small: no waiting to fill a segment. Keep-alive finds
  // a caller whose connection died without a word. Neither applies to every
  // socket (a local one has no TCP), so a refusal is harmless.
  ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

}  // namespace

FdLine::FdLine(int readDescriptor, int writeDescriptor, LineSetup setup)
    : read_(readDescriptor),
      write_(writeDescriptor),
      setup_(std::move(setup)),
      charset_(setup_.charset == Charset::kUtf8 ? Charset::kUtf8 : Charset::kCp437) {
  // A caller who vanishes must read as a lost carrier, not kill the process.
  ::signal(SIGPIPE, SIG_IGN);
  output_.reserve(kBufferSize * 2);
  socket_ = IsSocket(write_);
  keys_before_end_ = readDescriptor >= 0 && !IsSocket(readDescriptor) && !::isatty(readDescriptor);
}

FdLine::~FdLine() {
  Drain();
  RestoreTerminal();
}

bool FdLine::Initialise(int) {
  if (read_ < 0 || write_ < 0) return false;
  if (initialised_) return true;
  PrepareTerminal();
  if (IsSocket(read_)) TuneSocket(read_);
  if (socket_ && write_ != read_) TuneSocket(write_);
  modem_ = setup_.modemCarrier;
  if (setup_.charset == Charset::kAuto) {
    if (setup_.telnet) {
      output_ += codec::telnet::OfferAskingTerminalType();
      telnet_in_.AskForTerminalType();
      telnet_in_.AskForWindowSize();
    }
    output_.append(codec::CharsetProbe());
    asking_ = true;
    reading_reports_ = true;
    asked_until_ms_ = TheClock().Milliseconds() + kAnswerWaitMs;
  } else if (setup_.telnet) {
    output_ += codec::telnet::Offer();
    telnet_in_.AskForWindowSize();
  }
  initialised_ = true;
  NoteWindowChange();
  return true;
}

std::string FdLine::DriverInfo(int) {
  std::string info = "Brinvale line: " + setup_.name;
  if (setup_.telnet) info += " telnet";
  if (charset_ == Charset::kUtf8) {
    info += " utf8";
  } else if (setup_.charset == Charset::kAuto) {
    info += asking_ ? " auto" : " cp437";
  }
  return info;
}

void FdLine::Encode(std::uint8_t byte) {
  if (charset_ == Charset::kUtf8 && !raw_) {
    encoded_.clear();
    utf8_out_.Feed(byte, encoded_);
    for (char c : encoded_) {
      if (setup_.telnet) {
        codec::telnet::Escape(static_cast<std::uint8_t>(c), output_);
      } else {
        output_.push_back(c);
      }
    }
  } else if (setup_.telnet) {
    codec::telnet::Escape(byte, output_);
  } else {
    output_.push_back(static_cast<char>(byte));
  }
}

void FdLine::Transmit(int, std::uint8_t byte) {
  if (!carrier_ || abandoned_) return;
  Encode(byte);
  if (output_.size() >= kBufferSize) Drain();
}

void FdLine::Append(std::string_view bytes) {
  if (output_.size() + bytes.size() < kBufferSize && carrier_ && !abandoned_) {
    output_.append(bytes.data(), bytes.size());  // the usual case: a short piece with room
    return;
  }
  // Filled to the brim and sent at the same points as byte by byte, so a
  // caller who stops reading loses the same bytes either way.
  while (!bytes.empty() && carrier_ && !abandoned_) {
    std::size_t room = output_.size() < kBufferSize ? kBufferSize - output_.size() : 1;
    std::size_t take = std::min(room, bytes.size());
    output_.append(bytes.data(), take);
    bytes.remove_prefix(take);
    if (output_.size() >= kBufferSize) Drain();
  }
}

void FdLine::TransmitBytes(int port, std::string_view bytes) {
  if (charset_ == Charset::kUtf8 && !raw_) {
    for (char c : bytes) {
      if (!carrier_ || abandoned_) return;
      Encode(static_cast<std::uint8_t>(c));
      if (output_.size() >= kBufferSize) Drain();
    }
    return;
  }
  if (!setup_.telnet) {
    Append(bytes);
    return;
  }
  // Telnet: runs without 0FFh go as they are, each 0FFh doubled.
  while (!bytes.empty() && carrier_ && !abandoned_) {
    std::size_t iac = bytes.find(static_cast<char>(codec::telnet::kIac));
    Append(bytes.substr(0, iac));
    if (iac == std::string_view::npos) return;
    Transmit(port, codec::telnet::kIac);
    bytes.remove_prefix(iac + 1);
  }
}

std::uint8_t FdLine::Receive(int port) {
  return ReceiveKey(port).code;
}

codec::KeyPress FdLine::ReceiveKey(int) {
  Drain();
  while (input_.empty() && carrier_) {
    if (input_ended_ && KeysSpent()) {
      carrier_ = false;  // a key asked for that can never come
      break;
    }
    if (HeldUntilMs() >= 0) {
      // The rest of a sequence is waited for on the session's clock only so
      // long; a line that rests is not watched until its rest is over.
      WaitDescriptor wait{Resting() || input_ended_ ? -1 : read_};
      TheClock().WaitForInput({&wait, 1}, 1, HeldUntilMs());
      Gather(0);
      ReleaseHeldKeys();
    } else {
      Gather(-1);
    }
  }
  if (input_.empty()) return {};
  codec::KeyPress key = input_.front();
  input_.pop_front();
  // Keys typed ahead are taken without a wait between them, so the kernel is
  // asked again at once: a hang-up behind them must end the next pass.
  if (!input_.empty()) answered_looks_ = 0;
  return key;
}

PortStatus FdLine::Status(int) {
  // Looked at on every call, even with keys queued, so that a hang-up behind
  // typed-ahead keys ends the session on the pass it happens; only the looks
  // that a wait has just answered are spared.
  if (answered_looks_ > 0) {
    --answered_looks_;
    CheckModem();
  } else {
    Gather(0);
  }
  ReleaseHeldKeys();
  return PortStatus{!input_.empty() || !raw_in_.empty(), carrier_};
}

std::string FdLine::TakeRawBytes(int port) {
  (void)Status(port);
  std::string bytes;
  bytes.swap(raw_in_);
  return bytes;
}

void FdLine::AfterWait(bool ready) {
  // The door waited for a key after the last one a pipe brought.
  if (input_ended_ && KeysSpent()) {
    carrier_ = false;
    return;
  }
  // The opening wait for the probe's answer is followed by more waiting, so
  // what it found says nothing about the door's next looks.
  const bool opening = asking_;
  if (ready && input_.size() < kInputLimit) {
    Take();
  } else if (ready) {
    Gather(0);
  }
  DecideIfDue();
  // After a rest the line has more to read than the wait answered.
  answered_looks_ = opening || Resting() ? 0 : kAnsweredLooks;
}

void FdLine::FlushOutput(int) {
  Drain();
}

void FdLine::Deinitialise(int) {
  Drain();
  RestoreTerminal();
}

void FdLine::Abandon() {
  abandoned_ = true;
  output_.clear();
}

long FdLine::WriteSome(const char* bytes, std::size_t count) {
  ++write_calls_;
  if (socket_) return ::send(write_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  int flags = ::fcntl(write_, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return ::write(write_, bytes, count);
  // An inherited pipe or tty is shared with the BBS: made non-blocking only
  // for the one write, so a caller who stops reading cannot hold us for ever.
  ::fcntl(write_, F_SETFL, flags | O_NONBLOCK);
  long written = ::write(write_, bytes, count);
  int saved = errno;
  ::fcntl(write_, F_SETFL, flags);
  errno = saved;
  return written;
}

void FdLine::Drain() {
  std::size_t done = 0;
  long long deadline = NowMs() + setup_.stallLimitMs;
  while (carrier_ && !abandoned_ && done < output_.size()) {
    long written = WriteSome(output_.data() + done, output_.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      deadline = NowMs() + setup_.stallLimitMs;
      continue;
    }
    if (written < 0 && errno == EINTR) {
      ActOnSignals();
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      long long left = deadline - NowMs();
      if (left <= 0) {
        carrier_ = false;  // the caller has taken nothing for too long
        break;
      }
      pollfd fds[2] = {{write_, POLLOUT, 0}, {SignalDescriptor(), POLLIN, 0}};
      int ready = ::poll(fds, 2, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) ActOnSignals();
      if (ready > 0 && fds[1].revents) ActOnSignals();
      if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) carrier_ = false;
      continue;
    }
    carrier_ = false;  // EPIPE, ECONNRESET or any other failure to reach the caller
  }
  output_.clear();
}

bool FdLine::Queue(const std::vector<codec::KeyPress>& keys) {
  bool any = false;
  for (const codec::KeyPress& key : keys) {
    // A NUL is no key: taken off the line, never handed to the door.
    if (!enter_.Keep(key.extended ? 0 : key.code) || key.code == 0) continue;
    input_.push_back(key);
    any = true;
  }
  return any;
}

bool FdLine::Resting() const {
  return rest_until_ms_ >= 0 && TheClock().Milliseconds() < rest_until_ms_;
}

std::int64_t FdLine::HeldUntilMs() const {
  std::int64_t due = -1;
  auto sooner = [&due](std::int64_t at) { due = due < 0 ? at : std::min(due, at); };
  if (Resting()) sooner(rest_until_ms_);
  if (sequences_.Holding()) sooner(sequences_.DueAtMs());
  if (asking_) {
    sooner(asked_until_ms_);
  } else if (reports_.Holding()) {
    sooner(reports_.HeldSinceMs() + codec::KeySequenceDecoder::kWaitMs);
  }
  return due;
}

void FdLine::ReleaseHeldKeys() {
  DecideIfDue();
  if (!asking_ && reports_.Holding()) {
    // A report comes in one piece: a beginning left waiting was typed.
    const std::int64_t since = reports_.HeldSinceMs();
    if (TheClock().Milliseconds() >= since + codec::KeySequenceDecoder::kWaitMs) {
      std::string typed;
      SettleHeldReport(typed);
      if (Deliver(typed, since)) rest_until_ms_ = -1;
    }
  }
  if (!sequences_.Holding()) return;
  keys_.clear();
  sequences_.Expire(TheClock().Milliseconds(), keys_);
  if (Queue(keys_)) rest_until_ms_ = -1;
}

bool FdLine::Deliver(std::string_view bytes, std::int64_t nowMs) {
  // One key press is one key, however many bytes its terminal sends. The keys
  // of a whole read are queued at once: a flood of bytes that are no keys
  // must cost little per byte.
  if (raw_) {
    raw_in_.append(bytes);
    return !bytes.empty();
  }
  keys_.clear();
  const char* next = bytes.data();
  const char* const end = next + bytes.size();
  while (next < end) {
    const auto byte = static_cast<std::uint8_t>(*next++);
    if (charset_ == Charset::kUtf8) {
      text_.clear();
      utf8_in_.Feed(byte, text_);
      for (char t : text_) sequences_.Feed(static_cast<std::uint8_t>(t), nowMs, keys_);
    } else {
      sequences_.Feed(byte, nowMs, keys_);
    }
    // After one NUL of a run the decoders stand as the whole run leaves them.
    if (byte == 0 && !sequences_.Holding()) {
      while (next < end && *next == '\0') ++next;
    }
  }
  return Queue(keys_);
}

bool FdLine::Decode(const std::uint8_t* bytes, std::size_t count) {
  // Keys typed during the probe are queued when its answer comes.
  const std::size_t queued = input_.size();
  const std::int64_t now = TheClock().Milliseconds();
  const std::string_view received(reinterpret_cast<const char*>(bytes), count);
  std::string replies;
  if (!reading_reports_ && !setup_.telnet) return Deliver(received, now);
  std::string data;
  if (!reading_reports_) {
    for (std::size_t i = 0; i < count; ++i) telnet_in_.Feed(bytes[i], data, replies);
    TakeWindowSize();
    bool keys = Deliver(data, now);
    if (!replies.empty() && carrier_ && !abandoned_) output_ += replies;
    return keys;
  }
  bool keys = false;
  std::string passed;
  for (std::size_t i = 0; i < count; ++i) {
    data.clear();
    if (setup_.telnet) {
      telnet_in_.Feed(bytes[i], data, replies);
    } else {
      data.push_back(static_cast<char>(bytes[i]));
    }
    // Once the answer has come, what follows it in the same read is keys.
    if (!reading_reports_) {
      if (Deliver(data, now)) keys = true;
      continue;
    }
    for (char d : data) {
      passed.clear();
      reports_.Feed(static_cast<std::uint8_t>(d), now, passed);
      if (asking_) {
        // Kept in order until it is known how to read them.
        std::size_t room = kInputLimit - std::min(kInputLimit, undecided_.size());
        undecided_.append(passed, 0, std::min(room, passed.size()));
      } else if (Deliver(passed, now)) {
        keys = true;
      }
      if (std::optional<codec::CursorReport> report = reports_.TakeReport()) TakeReport(*report);
    }
  }
  if (setup_.telnet) TakeWindowSize();
  if (!replies.empty() && carrier_ && !abandoned_) output_ += replies;
  return keys || input_.size() > queued;
}

void FdLine::TakeReport(const codec::CursorReport& report) {
  const std::string answer =
      report.valid ? "column " + std::to_string(report.column) : std::string("garbage");
  if (!asking_) {
    // Too late: the screens have begun in the character set chosen without it.
    reading_reports_ = false;
    LogForSysop("the caller's terminal answered " + answer + " too late; " +
                (charset_ == Charset::kUtf8 ? "UTF-8" : "code page 437") + " stays");
    return;
  }
  codec::TerminalCode code =
      report.valid ? codec::CodeFromColumn(report.column) : codec::TerminalCode::kUnknown;
  if (code == codec::TerminalCode::kUnknown) {
    answer_ = answer;  // says nothing; the time to answer runs on
    return;
  }
  reading_reports_ = false;
  Decide(code, "it answered " + answer);
}

void FdLine::SettleHeldReport(std::string& typed) {
  // A report cut short is still the terminal's, not the caller's keys; an
  // ESC or "ESC [" alone may have been typed.
  if (reports_.HoldingAnswer()) {
    reports_.Drop();
  } else {
    reports_.Release(typed);
  }
}

void FdLine::DecideIfDue() {
  if (!asking_ || TheClock().Milliseconds() < asked_until_ms_) return;
  std::string why = answer_.empty() ? "no answer within " + std::to_string(kAnswerWaitMs) + " ms"
                                    : "it answered " + answer_;
  const std::string& type = telnet_in_.TerminalType();
  codec::TerminalCode code = codec::CodeFromTerminalType(type);
  if (!type.empty()) why += ", telnet terminal type " + type;
  // A telnet client the door does not speak telnet to stays in line mode and
  // holds its terminal's answer back; behind a terminal device something else
  // (telnetd, sshd) has spoken for it.
  if (answer_.empty() && !setup_.telnet && !::isatty(read_)) {
    why += "; a telnet client needs --telnet to answer";
  }
  Decide(code == codec::TerminalCode::kUtf8 ? code : codec::TerminalCode::kCp437, why);
}

void FdLine::Decide(codec::TerminalCode code, const std::string& why) {
  asking_ = false;
  charset_ = code == codec::TerminalCode::kUtf8 ? Charset::kUtf8 : Charset::kCp437;
  LogForSysop(std::string("the caller's terminal shows ") +
              (charset_ == Charset::kUtf8 ? "UTF-8" : "code page 437") + ": " + why);
  if (reports_.Holding() &&
      TheClock().Milliseconds() >= reports_.HeldSinceMs() + codec::KeySequenceDecoder::kWaitMs) {
    SettleHeldReport(undecided_);
  }
  if (undecided_.empty()) return;
  std::string typed;
  typed.swap(undecided_);
  if (Deliver(typed, TheClock().Milliseconds())) rest_until_ms_ = -1;
}

void FdLine::Gather(int timeoutMs) {
  if (!carrier_ || read_ < 0 || input_ended_) return;
  if (Resting()) {
    // What is behind the junk is read once the rest is over; a hang-up comes
    // behind it too.
    CheckModem();
    return;
  }
  if (input_.size() >= kInputLimit) {
    // Keys behind the end of a pipe are read once there is room for them.
    if (keys_before_end_) return;
    // No room for more keys, but a hang-up must still be seen.
    pollfd in{read_, POLLRDHUP, 0};
    if (::poll(&in, 1, 0) > 0 && (in.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) {
      carrier_ = false;
    }
    CheckModem();
    return;
  }
  pollfd fds[2] = {{read_, POLLIN, 0}, {SignalDescriptor(), POLLIN, 0}};
  int ready = ::poll(fds, 2, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) {
      ActOnSignals();
    } else {
      carrier_ = false;
    }
    return;
  }
  if (ready > 0 && fds[1].revents) ActOnSignals();
  if (!carrier_) return;
  if (ready == 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    CheckModem();
    return;
  }
  if (!(fds[0].revents & POLLIN)) {
    if (fds[0].revents & POLLHUP) {
      InputEnded();
    } else {
      carrier_ = false;
    }
    return;
  }
  Take();
}

void FdLine::Take() {
  if (!carrier_ || read_ < 0 || input_ended_ || Resting()) return;
  bool rest = true;
  for (int reads = 0; reads < kReadsPerGather; ++reads) {
    std::uint8_t buffer[kReadSize];
    ssize_t got = ::read(read_, buffer, sizeof buffer);
    if (got > 0) {
      received_ = true;
      if (Decode(buffer, static_cast<std::size_t>(got))) {
        rest = false;
        break;
      }
    } else if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      rest = false;
      if (errno == EINTR) ActOnSignals();
      break;
    } else if (got == 0) {
      InputEnded();
      return;
    } else {
      carrier_ = false;  // a reset connection
      return;
    }
    // Only bytes that were no keys so far: read on while more are there.
    pollfd more{read_, POLLIN, 0};
    if (::poll(&more, 1, 0) <= 0 || !(more.revents & POLLIN)) {
      rest = false;
      break;
    }
  }
  rest_until_ms_ = rest ? TheClock().Milliseconds() + kRestMs : -1;
  CheckModem();
}

void FdLine::InputEnded() {
  // A pipe that never brought a byte has no keys to count.
  if (!keys_before_end_ || !received_) {
    carrier_ = false;
    return;
  }
  input_ended_ = true;
}

bool FdLine::KeysSpent() const {
  // Held bytes become keys when their wait is over, and an undecided
  // character set decides at its time: until then keys may still come.
  return input_.empty() && !asking_ && !sequences_.Holding() && !reports_.Holding();
}

void FdLine::CheckModem() {
  if (!modem_ || !carrier_) return;
  int bits = 0;
  if (::ioctl(read_, TIOCMGET, &bits) != 0) {
    modem_ = false;  // no modem lines (a pseudo-terminal): hang-up and EOF tell
    return;
  }
  if (!(bits & TIOCM_CAR)) carrier_ = false;
}

void FdLine::NoteWindowChange() {
  // A pty's window is what the BBS (or its bridge) set from the caller's
  // terminal; a socket or a pipe has none and says nothing here.
  if (!initialised_) return;
  const int tty = ::isatty(write_) ? write_ : ::isatty(read_) ? read_ : -1;
  winsize size{};
  if (tty < 0 || ::ioctl(tty, TIOCGWINSZ, &size) != 0) return;
  window_ = ScreenSize{size.ws_col, size.ws_row};
}

void FdLine::TakeWindowSize() {
  const ScreenSize told{telnet_in_.WindowWidth(), telnet_in_.WindowHeight()};
  if (told.width > 0 || told.height > 0) window_ = told;
}

void FdLine::PrepareTerminal() {
  if (terminal_set_ || !::isatty(read_) || ::tcgetattr(read_, &saved_) != 0) return;
  // Only what reading single keys needs: no line editing, no echo, no signal
  // keys, CR as it comes. Speed, parity, flow control and output processing
  // stay as the BBS set them.
  termios keys = saved_;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (::tcsetattr(read_, TCSANOW, &keys) == 0) terminal_set_ = true;
}

void FdLine::RestoreTerminal() {
  if (terminal_set_) ::tcsetattr(read_, TCSANOW, &saved_);
  terminal_set_ = false;
}

}  // namespace platform
