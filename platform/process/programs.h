#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A program installed with this one: the file of that name in this program's
// own directory, else the first executable of that name on the PATH.
std::optional<std::string> FindCompanionProgram(std::string_view name);

// Runs a program in a directory on this process's standard input, output and
// error, and waits for it. Returns its exit code (128 + the signal when a
// signal ended it), or -1 with `error` set when it could not be started.
// Interrupt and quit go to the program alone while it runs.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& directory, std::string& error);

// Whether standard input and output are both a terminal.
bool StandardStreamsAreTerminals();

// Whether standard input has nothing more to give, now or later: closed,
// /dev/null, a file read to its end, or a pipe or socket whose other end has
// gone with nothing left in it. A terminal, or a pipe that may still bring
// bytes, is not at its end.
bool StandardInputAtEnd();

// A new, empty directory of this user's under the system's temporary
// directory; nullopt with `error` set when none could be made.
std::optional<std::string> MakeTemporaryDirectory(std::string& error);
// Removes a directory and everything in it; quiet when it is already gone.
void RemoveTree(const std::string& path);

}  // namespace platform
