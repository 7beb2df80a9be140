#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/door_session.h"

struct CommandLine;

// The program from its entry: start-up, checks and the report run. Does not
// return: every path ends the process. The drop path is the first argument
// after the program's name, as the BBS passes it.
[[noreturn]] void RunBrinvale(int argc, const char* const* argv);
[[noreturn]] void RunBrinvale(const std::optional<std::string>& dropArgument);
// A session as the command line asks for it: drive mappings and a speed that
// replaces the drop file's.
[[noreturn]] void RunSession(const CommandLine& line);

// The drop path that the first argument names, before the configuration is
// known (a bare backslash or an empty switch form stays for the caller to
// replace by the BBS path).
void TakeDropPath(const char* argument);

// Turns the thirteen configured colour numbers into their code characters.
void BuildColourCodes();

[[noreturn]] void RunReports();
