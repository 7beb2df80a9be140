#pragma once

#include "platform/base/result.h"
#include "platform/seam/seam.h"
#include "platform/seam/session_options.h"
#include "platform/terminal/local_screen.h"

namespace platform {

// Puts the real world behind the seam for a run of the program: the caller's
// line as the options name it, the monotonic clock and the end of the process.
// A line that cannot be opened is a message on standard error and exit code 1,
// before anything is sent.
void StartSystemSession(const SessionOptions& options);

// The system a real run starts its session in.
System& RealSystem();
// The one a test or a fuzzer put behind the seam, else the real one.
System& TheSystem();

// Opens /dev/null on a closed standard input, output or error, so that no
// file opened later takes its number and is read as keys or written to.
void GuardStandardDescriptors();

// Whether standard output can take a document: it was open when the program
// started (not filled with /dev/null above) and is open for writing.
Result<void> StandardOutputTakesWrites();

// Ends the process with this code once the C library's streams are flushed:
// the last step of an exit handler, which must not return.
[[noreturn]] void ExitWithCode(int code);

}  // namespace platform
