#include "platform/seam/system_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "codepage/cp437.h"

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

// The system log and the sysop's file, for a real run.
class SystemNoteLog final : public NoteLog {
 public:
  SystemNoteLog(bool useSyslog, int file) : syslog_(useSyslog), file_(file) {
    if (syslog_) ::openlog("brinvale", LOG_PID, LOG_USER);
  }
  void Write(LogLevel level, std::string_view line) override {
    if (syslog_) {
      ::syslog(SyslogPriority(level), "%.*s", static_cast<int>(line.size()), line.data());
    }
    if (file_ >= 0) AppendToFile(line);
  }

 private:
  // One write per line: with O_APPEND, nodes that share the file never
  // interleave inside a line.
  void AppendToFile(std::string_view line) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[40] = "";
    if (::localtime_r(&now, &local))
      std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string record = std::string(stamp) + " brinvale[" + std::to_string(::getpid()) + "]: ";
    record.append(line);
    record += '\n';
    while (true) {
      ssize_t written = ::write(file_, record.data(), record.size());
      if (written < 0 && errno == EINTR) continue;
      return;  // a log that fails must not end the caller's session
    }
  }

  bool syslog_;
  int file_;
};

std::unique_ptr<SystemNoteLog> system_log;

}  // namespace

void UseNoteLog(NoteLog* log) {
  note_log = log;
}

bool StartSystemLog(const LogOptions& options, std::string& error) {
  int file = -1;
  bool opened = true;
  if (!options.off && !options.file.empty()) {
    file = ::open(options.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
    if (file < 0) {
      error = "--log=" + options.file + ": cannot open it for appending: " + std::strerror(errno);
      opened = false;
    }
  }
  if (options.off) {
    note_log = nullptr;
    return true;
  }
  system_log = std::make_unique<SystemNoteLog>(true, file);
  note_log = system_log.get();
  return opened;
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
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return line;
}

void LogForSysop(std::string_view text, LogLevel level) {
  if (note_log) note_log->Write(level, LogLine(text));
}

}  // namespace platform
