#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

// A program started with one end of a socket pair on its standard input and
// output, so that the door relays between it and the caller's line and the
// line's codec keeps telnet whole; its standard error goes to /dev/null so
// that nothing but the program's own protocol reaches the caller.
struct LineProgram {
  pid_t pid = -1;
  int descriptor = -1;  // the door's end, non-blocking
};

// Starts the program in a directory, in a process group of its own so that
// ending it reaches whatever it started.
Result<LineProgram> StartLineProgram(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& directory);

// Reads what the program has written, at most `limit` bytes; empty when
// nothing is there now. `ended` is set once its end has closed.
std::string ReadFromProgram(int descriptor, std::size_t limit, bool& ended);
// Writes the bytes to the program, waiting while it takes none; false when its
// end has gone.
bool WriteToProgram(int descriptor, std::string_view bytes);

// The program's exit code (128 + the signal that ended it) once it has ended,
// reaped; nothing while it runs.
std::optional<int> ProgramEnded(pid_t pid);
// Ends the program: SIGHUP to its group when the caller hung up, SIGTERM
// (after graceMs, when SIGHUP came first), SIGKILL after graceMs more; reaps it
// and gives its exit code as ProgramEnded does.
int EndProgram(pid_t pid, bool hungUp, int graceMs);
// Closes the door's end of the program's line.
void CloseProgramLine(int descriptor);

}  // namespace platform
