#include "platform/world/world.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "codec/escape.h"
#include "platform/line/fd_line.h"
#include "platform/line/transport.h"
#include "platform/process/environment.h"
#include "platform/seam/seam.h"
#include "platform/seam/signals.h"
#include "platform/seam/system_log.h"

namespace platform {
namespace {

bool SameFile(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::unique_ptr<FdLine> system_line;
// Standard descriptors that were closed at the start and hold /dev/null now.
bool filled_standard[3] = {};

std::string LineArgument(const LineOptions& options) {
  switch (options.kind) {
    case LineKind::kStdio:
      return "--line=stdio";
    case LineKind::kDescriptor:
      return "--line=fd:" + std::to_string(options.descriptor);
    case LineKind::kTcp:
      return "--line=tcp:" + options.host + ":" + options.port;
    case LineKind::kSerial:
      return "--line=serial:" + options.device;
  }
  return "--line";
}

// SIGTERM, SIGINT: the sysop or the system ends the door now, as a shell
// would report it; the terminal and the line's settings are put back on the
// way out.
void Terminate(int signal) {
  if (system_line) system_line->Abandon();
  const char* name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
  NoteForSysop(MessagePrefix() + "ended by " + name +
               (signal == SIGHUP ? ": the local terminal went away" : ""));
  EndProcess(128 + signal);
}

// SIGHUP on an open line is the caller hanging up; before the line is open
// (a local session) there is no caller, only a sysop's terminal that went.
void HangUp() {
  if (system_line && system_line->Initialised()) {
    system_line->LoseCarrier();
  } else {
    Terminate(SIGHUP);
  }
}

// SIGWINCH: the caller's pty has a new window size, which the line reads.
void Resized() {
  if (system_line) system_line->NoteWindowChange();
}

void WriteError(const std::string& text) {
  LogForSysop(text, LogLevel::kError);
  std::string message = MessagePrefix() + codec::EscapeControls(text) + "\n";
  const char* bytes = message.data();
  std::size_t left = message.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

class Real final : public System {
 public:
  void StartSession(const SessionOptions& options) override { StartSystemSession(options); }
  bool StartLocalScreen(bool remoteSession, const ScreenOptions& options) override {
    return platform::StartLocalScreen(remoteSession, options);
  }
  std::string DefaultWatchDirectory() override { return platform::DefaultWatchDirectory(); }
};

}  // namespace

System& RealSystem() {
  static Real real;
  return real;
}

void GuardStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one, so the file lands where it belongs.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor) ::close(opened);
    if (opened == descriptor) filled_standard[descriptor] = true;
  }
}

Result<void> StandardOutputTakesWrites() {
  if (filled_standard[STDOUT_FILENO]) return Failure{"standard output is closed"};
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
    return Failure{"standard output is open for reading only"};
  }
  return {};
}

void ExitWithCode(int code) {
  std::exit(code);
}

// An inherited line is looked at before the door opens any file of its own:
// a file it opened (the log) would take a closed descriptor's number and pass
// for the caller's line.
Result<void> CheckInheritedLineEarly(const LineOptions& line) {
  if (line.kind != LineKind::kDescriptor) return {};
  if (line.descriptor >= 0 && line.descriptor <= STDERR_FILENO &&
      filled_standard[line.descriptor]) {
    return Failure{"descriptor " + std::to_string(line.descriptor) + " is not open"};
  }
  return DescriptorCanCarryACaller(line.descriptor);
}

void StartSystemSession(const SessionOptions& options) {
  GuardStandardDescriptors();
  const Result<void> inherited = CheckInheritedLineEarly(options.line);
  // The system log next, so that even a line that cannot be opened is told.
  const Result<void> logOpened = StartSystemLog(options.log);
  if (!inherited) {
    WriteError(LineArgument(options.line) + ": " + inherited.Why());
    EndProcess(1);
  }
  Result<Transport> opened = OpenTransport(options.line);
  if (!opened) {
    WriteError(LineArgument(options.line) + ": " + opened.Why());
    EndProcess(1);
  }
  const Transport& transport = *opened;
  LineSetup setup;
  setup.name = transport.name;
  setup.telnet = options.line.telnet;
  setup.charset = options.line.charset;
  setup.modemCarrier = transport.modemCarrier;
  system_line = std::make_unique<FdLine>(transport.read, transport.write, setup);
  UseLine(system_line.get());
  CatchSignals(SignalActions{&HangUp, &Terminate, &Resized});
  // Some BBSes hand a door the caller's connection on all three descriptors;
  // the sysop's screen must not then be sent down the line.
  SetShowPageOnExit(!SameFile(STDERR_FILENO, transport.write) &&
                    !SameFile(STDERR_FILENO, transport.read));
  // The sysop asked for a file and would look there in vain: stop before the
  // caller is sent anything.
  if (!logOpened) {
    LogForSysop(logOpened.Why(), LogLevel::kError);
    HintAtExit(MessagePrefix() + logOpened.Why());
    EndProcess(1);
  }
}

System& TheSystem() {
  System* installed = InstalledSystem();
  return installed ? *installed : RealSystem();
}

}  // namespace platform
