#pragma once

// Runs a built program in a child process as a BBS, a sysop or a script
// would, and plays the other end of every descriptor it was given: the
// caller's line on a socket, pseudo-terminal, pipe or a connection the test
// made, standard error apart or on the line, and an optional sysop terminal.
// Every end-to-end test starts its programs here. Nothing in here asserts,
// so many runs may go side by side on threads; what happened is in the result.

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace program_run {

using Clock = std::chrono::steady_clock;

inline const std::string kPause = "PAUSE";
inline const std::string kPressEnter = "Press Enter to Continue";

// What stands on the program's standard input and output.
enum class Line {
  kSocket,    // the caller on a UNIX stream socket
  kTerminal,  // the caller on a pseudo-terminal, as a telnet daemon gives
  kPipe,      // nothing to read; standard output is a pipe the test reads
  kNone,      // both on /dev/null: the caller comes some other way, or not at all
  kGiven,     // a descriptor the test made, such as a connection it accepted,
              // on standard input and output as a super-server passes it
  kPipes,     // the caller on two pipes, one each way, whose every write call
              // the kernel counts (a socket's sends it does not); a key sent
              // to a program that has gone raises SIGPIPE in the sender
};

// What a child whose `prepareChild` failed ends with, before it runs anything.
inline constexpr int kNotPrepared = 120;

struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  std::filesystem::path directory = ".";
  // NAME=VALUE sets a variable for the program; a NAME alone removes it.
  std::vector<std::string> environment;
  // The program gets `environment` alone, as a launcher that passes none gives.
  bool environmentAlone = false;
  Line line = Line::kSocket;
  // The descriptor for Line::kGiven; the test keeps its own and closes it.
  int givenLine = -1;
  // Puts the caller's socket on this descriptor instead, with standard input
  // and output on /dev/null.
  std::optional<int> lineDescriptor;
  bool errorsOnLine = false;  // standard error is the caller's line too
  bool outputFull = false;    // standard output is a device that is always full
  // Standard output is this file, made afresh, instead of the line.
  std::optional<std::filesystem::path> outputFile;
  bool closeStandardInput = false;
  bool inputFromNull = false;  // standard input is /dev/null, whatever the line
  // Standard input is a pipe holding these bytes, kept open by the test so
  // the program never sees its end.
  std::optional<std::string> standardInput;
  // Shrinks the socket's buffers to about this many bytes, so the program is
  // still writing, not done, when the caller reads slowly or hangs up.
  std::optional<int> lineBuffer;
  // Keeps only about this many of the last bytes the caller was sent, for a
  // run too long to hold whole; CallerTotal still counts them all.
  std::optional<std::size_t> callerTail;
  // Run as this user and group (the test must be root to ask for it).
  std::optional<std::pair<uid_t, gid_t>> user;
  std::vector<gid_t> groups;  // the user's supplementary groups
  // The master side of the sysop's terminal, read so that the program never
  // blocks on it; what it shows collects in sysopBytes.
  int sysopTerminal = -1;
  // Told each piece the sysop's terminal shows, as it comes.
  std::function<void(std::string_view)> onSysopOutput;
  // Called in the child once its descriptors are in place, before it changes
  // directory and runs the program: a namespace of its own, say. It may only
  // make system calls, since the child of a threaded test can do no more;
  // false ends the child with kNotPrepared.
  std::function<bool()> prepareChild;
};

// A running program.
class Process {
 public:
  explicit Process(const Launch& launch);
  // A program still running is killed.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return child_; }
  // Empty when the program could be started at all.
  const std::string& SetupError() const { return setupError_; }

  // The test's end of the caller's line, or -1.
  int Caller() const { return caller_; }
  // A line the test made itself (an accepted connection, a serial device):
  // the program's end is not waited for, since the test may hold it open.
  void AdoptCaller(int descriptor);
  bool Send(std::string_view bytes) const;
  void CloseCaller();
  // Stops the line in one direction or both without closing the descriptor.
  void ShutDownCaller(int how);
  // Bytes sent as fast as the line takes them, while the program is pumped.
  void SendWhileReading(std::string bytes);
  std::size_t Sent() const { return queued_sent_; }
  // Reads at most this many caller bytes in all.
  void LimitCallerBytes(std::size_t limit) { caller_limit_ = limit; }

  void Signal(int signal) const;

  // One look at every output, waiting at most `timeoutMs` for any; false
  // once the program's outputs have all closed.
  bool Pump(int timeoutMs);
  bool Ended() const { return !Open(); }
  // Reads until `done` holds (true), or the program ends or the time runs
  // out (false).
  bool WaitFor(const std::function<bool()>& done, Clock::duration allowed);
  // Reads until the text appears after what earlier calls already found.
  bool WaitForText(const std::string& text, Clock::duration allowed);
  bool WaitForPrompts(std::size_t count, Clock::duration allowed);
  // Reads until the first of the texts appears after what earlier calls
  // found, and gives it; empty when the program ends or the time runs out.
  std::string WaitForFirstOf(const std::vector<std::string>& texts, Clock::duration allowed);
  // Every byte the caller has been sent, kept or not.
  std::size_t CallerTotal() const { return caller_total_; }

  // Reads to the program's end and reaps it; a program still running at the
  // deadline is killed and false is given.
  bool Finish(Clock::duration allowed);
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  // The shell's way of telling both: 128 and the signal's number after one.
  int Status() const { return signal != 0 ? 128 + signal : exitCode; }
  double CpuSeconds() const { return cpu_seconds_; }
  long MaxRssKb() const { return max_rss_kb_; }

  std::string callerBytes;  // the line, or standard output on kPipe
  std::string localScreen;  // standard error: messages, and the page when dumped
  std::string sysopBytes;   // what the sysop's terminal was sent

 private:
  bool Open() const { return errors_ >= 0 || (caller_owned_ && caller_open_); }
  void DrainWithoutWaiting();
  void ReadCaller();
  void ReadErrors();
  void ReadSysop();
  void SendQueued();

  std::string setupError_;
  pid_t child_ = -1;
  bool reaped_ = false;
  int caller_ = -1;
  bool caller_open_ = false;
  bool caller_owned_ = true;
  int errors_ = -1;
  int sysop_ = -1;
  std::function<void(std::string_view)> on_sysop_output_;
  int input_writer_ = -1;
  std::optional<std::size_t> caller_limit_;
  std::string queued_;
  std::size_t queued_sent_ = 0;
  bool queue_active_ = false;
  std::size_t searched_ = 0;
  std::optional<std::size_t> caller_tail_;
  bool keys_on_pipe_ = false;  // Line::kPipes: keys go to input_writer_
  std::size_t caller_total_ = 0;
  double cpu_seconds_ = 0;
  long max_rss_kb_ = 0;
};

// A listening TCP socket on the loopback, on a port the kernel picks, as a
// BBS opens one for its door or a super-server for its callers.
class Listener {
 public:
  explicit Listener(int family = AF_INET);
  ~Listener() { Close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool Ready() const { return socket_ >= 0; }
  std::string Port() const { return std::to_string(port_); }
  // The next connection, or -1 when none comes within 20 s.
  int Accept() const;
  void Close();

 private:
  int socket_ = -1;
  unsigned short port_ = 0;
};

// What the caller does at a prompt.
enum class Reply { kEnter, kNothing, kHangUp };

// A whole session, from start to end, with the caller's part written down.
struct Conversation {
  std::vector<std::string> prompts{kPause, kPressEnter};
  // At each prompt, counted from 0, with the program as it is then (what the
  // caller has been sent so far is in its callerBytes); Enter when not given.
  std::function<Reply(int index, const std::string& prompt, Process& program)> atPrompt;
  std::string enter = "\r";
  std::string keysAtStart;  // waiting on the line before the program reads
  // The caller hangs up once this many bytes of output have reached it.
  std::optional<std::size_t> hangUpAfter;
  // Stop reading instead of closing, as a half-closed connection does: the
  // program can still read the key but its next write meets a broken pipe.
  bool shutDownOnHangUp = false;
  // Sent, as fast as the program takes it, from the first prompt on, instead
  // of answering prompts one by one.
  std::string flood;
  int secondsAllowed = 30;
};

struct Outcome {
  std::string setupError;  // empty when the run could be made at all
  bool timedOut = false;   // killed at the deadline: a hang
  int exitCode = -1;       // -1 when a signal ended it
  int signal = 0;
  int Status() const { return signal != 0 ? 128 + signal : exitCode; }
  std::string callerBytes;
  std::string localScreen;
  std::string sysopBytes;
  int prompts = 0;
  // From the caller hanging up to the program's end.
  double secondsAfterHangUp = -1;
  std::size_t floodTaken = 0;  // bytes of the flood the line accepted
  long maxRssKb = 0;
  double cpuSeconds = 0;
};

Outcome Run(const Launch& launch, const Conversation& conversation = {});

// A helper command's standard output (standard input and error on
// /dev/null), and its status as Status() gives it.
std::pair<int, std::string> Command(const std::vector<std::string>& argv);

// The caller's screen each time a prompt had just been shown, row by row.
std::vector<std::vector<std::string>> ScreensAtPrompts(const std::string& callerBytes);

}  // namespace program_run
