#include "platform/seam/system_log.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "codec/escape.h"
#include "codepage/cp437.h"
#include "platform/process/environment.h"
#include "platform/seam/seam.h"

namespace platform {
namespace {

NoteLog* note_log = nullptr;
int node_number = 0;
std::string caller_name;

int SyslogPriority(LogLevel level) {
  switch (level) {
    case LogLevel::kError:
      return LOG_ERR;
    case LogLevel::kWarning:
      return LOG_WARNING;
    case LogLevel::kNotice:
      break;
  }
  return LOG_NOTICE;
}

// A log record is written whole or not at all: no longer than a pipe takes
// in one piece, so a FIFO's reader never gets half a line.
constexpr std::size_t kLongestRecord = PIPE_BUF;

// The system log and the sysop's file, for a real run.
class SystemNoteLog final : public NoteLog {
 public:
  SystemNoteLog(bool useSyslog, int file, std::string name)
      : syslog_(useSyslog), file_(file), name_(std::move(name)) {
    // openlog keeps the pointer: the name is set once, before the log starts.
    if (syslog_) ::openlog(ProgramName().c_str(), LOG_PID, LOG_USER);
  }
  void Write(LogLevel level, std::string_view line) override {
    if (syslog_) {
      ::syslog(SyslogPriority(level), "%.*s", static_cast<int>(line.size()), line.data());
    }
    if (file_ < 0) return;
    if (dropped_ > 0 && AppendToFile(DroppedLines())) dropped_ = 0;
    if (dropped_ > 0 || !AppendToFile(line)) Drop();
  }

 private:
  // One write per line, never waiting: with O_APPEND, nodes that share the
  // file never interleave inside a line, and a log that cannot take a line
  // (a FIFO whose reader stopped, a full disk) must not hold up the caller.
  bool AppendToFile(std::string_view line) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[40] = "";
    if (::localtime_r(&now, &local))
      std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string record =
        std::string(stamp) + " " + ProgramName() + "[" + std::to_string(::getpid()) + "]: ";
    record.append(line);
    if (record.size() >= kLongestRecord) {
      std::size_t cut = kLongestRecord - 1;
      // Cut between characters, never inside one.
      while (cut > 0 && (static_cast<unsigned char>(record[cut]) & 0xC0) == 0x80) --cut;
      record.resize(cut);
    }
    record += '\n';
    while (true) {
      ssize_t written = ::write(file_, record.data(), record.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) error_ = errno;
      return written == static_cast<ssize_t>(record.size());
    }
  }

  std::string DroppedLines() const {
    const bool one = dropped_ == 1;
    return std::to_string(dropped_) + (one ? " line" : " lines") +
           " before this one could not be written here and " + (one ? "was" : "were") + " dropped";
  }

  // Said once, where the sysop may read it; the file itself gets the count
  // once it takes lines again.
  void Drop() {
    ++dropped_;
    if (told_) return;
    told_ = true;
    const std::string note = "--log=" + name_ + ": a line could not be written (" +
                             std::strerror(error_ != 0 ? error_ : EIO) +
                             "); lines the log cannot take are dropped and counted";
    if (syslog_) ::syslog(LOG_WARNING, "%s", codec::EscapeControls(note).c_str());
    if (!SysopReadsStandardError()) {
      HintAtExit(MessagePrefix() + note);
      return;
    }
    const std::string shown = MessagePrefix() + codec::EscapeControls(note) + "\n";
    std::string_view left = shown;
    while (!left.empty()) {
      ssize_t written = ::write(STDERR_FILENO, left.data(), left.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      left.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  bool syslog_;
  int file_;
  std::string name_;
  unsigned long dropped_ = 0;  // lines not written since the last that was
  bool told_ = false;
  int error_ = 0;
};

bool IsNullDevice(const struct stat& info) {
  return S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
}

// What the log may be: a file to append to, a FIFO a program reads, or the
// null device. Anything else (a device, a directory, a socket) is refused
// before it is ever written to.
const char* Unfit(const struct stat& info) {
  if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || IsNullDevice(info)) return nullptr;
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link; name the file itself";
  if (S_ISDIR(info.st_mode)) return "it is a directory";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    return "it is a device; a log is a regular file, a FIFO or /dev/null";
  }
  return "it is not a regular file; a log is a regular file, a FIFO or /dev/null";
}

// The directory that holds the log's last name, reached one name at a time
// from the root or the current directory, none of them through a symbolic
// link: a link anywhere in the path, not only at its end, would lead a door
// run as root wherever whoever could write that directory wanted.
Result<int> OpenLogDirectory(const std::string& name, const std::string& what, std::string& last) {
  const bool absolute = name.starts_with('/');
  int directory = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return Failure{what + "cannot open it for appending: " + std::strerror(errno)};
  std::size_t at = 0;
  while (true) {
    while (at < name.size() && name[at] == '/') ++at;
    const std::size_t end = std::min(name.find('/', at), name.size());
    const std::string component = name.substr(at, end - at);
    if (end == name.size()) {
      last = component;
      return directory;
    }
    const int next =
        ::openat(directory, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      struct stat info {};
      const bool link = ::fstatat(directory, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(info.st_mode);
      ::close(directory);
      if (link) {
        return Failure{what + name.substr(0, end) + " is a symbolic link; name the file itself"};
      }
      return Failure{what + "cannot open it for appending: " + std::strerror(error)};
    }
    ::close(directory);
    directory = next;
    at = end;
  }
}

// Opens the sysop's file without following a symbolic link and without
// waiting (a FIFO with no reader would hold the door in open()).
Result<int> OpenLogFile(const std::string& name) {
  const std::string what = "--log=" + name + ": ";
  std::string last;
  Result<int> opened = OpenLogDirectory(name, what, last);
  if (!opened) return Failure{opened.Why()};
  const int directory = *opened;
  // A name that ends in a slash names the directory itself.
  const char* leaf = last.empty() ? "." : last.c_str();
  struct stat info {};
  // Looked at first, so that a device is never opened at all.
  if (::fstatat(directory, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (const char* why = Unfit(info)) {
      ::close(directory);
      return Failure{what + why};
    }
  }
  int file = ::openat(
      directory, leaf,
      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0640);
  const int error = errno;
  ::close(directory);
  if (file < 0) {
    if (error == ELOOP) return Failure{what + "it is a symbolic link; name the file itself"};
    if (error == ENXIO) return Failure{what + "it is a FIFO that no program reads"};
    if (error == EISDIR) return Failure{what + "it is a directory"};
    return Failure{what + "cannot open it for appending: " + std::strerror(error)};
  }
  // What was opened is what counts: the name may have changed meanwhile.
  const char* why = ::fstat(file, &info) != 0 ? "cannot tell what it is" : Unfit(info);
  if (why) {
    ::close(file);
    return Failure{what + why};
  }
  return file;
}

std::unique_ptr<SystemNoteLog> system_log;

}  // namespace

void UseNoteLog(NoteLog* log) {
  note_log = log;
}

Result<void> StartSystemLog(const LogOptions& options) {
  if (options.off) {
    note_log = nullptr;
    return {};
  }
  Result<int> file = options.file.empty() ? Result<int>(-1) : OpenLogFile(options.file);
  system_log = std::make_unique<SystemNoteLog>(true, file ? *file : -1, options.file);
  note_log = system_log.get();
  if (!file) return Failure{file.Why()};
  return {};
}

void SetLogNode(int node) {
  node_number = node;
}

void SetLogCaller(std::string_view cp437Name) {
  caller_name = codepage::Cp437ToUtf8(cp437Name);
}

std::string LogLine(std::string_view text) {
  std::string line;
  if (node_number > 0) line += "node " + std::to_string(node_number) + ": ";
  if (!caller_name.empty()) line += caller_name + ": ";
  line.append(text);
  // Escaped as every message to the sysop is: a line end cannot forge a
  // second line, and no control byte (C1 included) acts on the terminal the
  // log is read on.
  return codec::EscapeControls(line);
}

void LogForSysop(std::string_view text, LogLevel level) {
  if (note_log) note_log->Write(level, LogLine(text));
}

}  // namespace platform
