#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/process/environment.h"
#include "platform/seam/session_options.h"

// What the sysop is told also goes where it outlives the screen: the system
// log and, when asked, a file of the sysop's. A door started by a BBS often
// has no standard error that anyone reads, so this is the record that stays.
namespace platform {

enum class LogLevel { kNotice, kWarning, kError };

// Takes each finished line (UTF-8, no line end) with its level.
class NoteLog {
 public:
  virtual ~NoteLog() = default;
  virtual void Write(LogLevel level, std::string_view line) = 0;
};

// Not owned; nullptr logs nothing, which is also the state before a real run
// starts, so only a real run reaches the machine's log.
void UseNoteLog(NoteLog* log);

// For a real run: syslog(3) as ProgramName() with the pid, facility user, unless
// the options turn it off, and the file when one is named (opened for
// appending, never through a symbolic link; a regular file, a FIFO or the null
// device). A failure, with the reason, when the file cannot be opened or is
// none of those; the system log is used all the same. Writing to the file
// never waits: a line it cannot take is dropped, counted, and said once.
Result<void> StartSystemLog(const LogOptions& options);

// Who the lines are about, once known: node 0 and an empty name leave them out.
void SetLogNode(int node);
void SetLogCaller(std::string_view cp437Name);

// One line for the log alone, with the node and the caller in front. Control
// bytes are escaped as on standard error (\n, \e, \xNN, C1 controls too), so
// the line can neither end early nor act on the terminal it is read on.
void LogForSysop(std::string_view text, LogLevel level = LogLevel::kNotice);

// The line as the log receives it, node and caller in front.
std::string LogLine(std::string_view text);

}  // namespace platform
