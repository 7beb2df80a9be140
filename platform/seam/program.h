#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

// A program the door started with the caller's line handed to it (a file
// transfer, an external editor, another door). The door relays between the
// program and the line, so the line's codec keeps telnet whole.
class LineChild {
 public:
  virtual ~LineChild() = default;
  // For the sysop's screen and the log.
  virtual int ProcessId() const = 0;
  // Readable when the program has written or closed its end; -1 when there
  // is none to watch, and Read is then tried after every wait.
  virtual int InputDescriptor() const = 0;
  // What the program has written, at most `limit` bytes; empty when nothing
  // is there now. `ended` is set once its end has closed.
  virtual std::string Read(std::size_t limit, bool& ended) = 0;
  // Hands the bytes to the program, waiting while it takes none; false when
  // its end has gone.
  virtual bool Write(std::string_view bytes) = 0;
  // Its exit code (128 + the signal that ended it) once it has ended.
  virtual std::optional<int> Ended() = 0;
  // Ends it and gives its exit code: asked first as a hang-up asks (SIGHUP)
  // or as a stop does (SIGTERM), then forced (SIGKILL), graceMs apart.
  virtual int End(bool hungUp, int graceMs) = 0;
};

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Starts `program` (found on the PATH when it has no '/') with `arguments`
  // in `directory` (empty: the door's own).
  virtual Result<std::unique_ptr<LineChild>> Start(const std::string& program,
                                                   const std::vector<std::string>& arguments,
                                                   const std::string& directory) = 0;
};

// The real starter unless a test put its own here (not owned; nullptr puts
// the real one back).
ProgramStarter& ThePrograms();
void UsePrograms(ProgramStarter* programs);

}  // namespace platform
