#pragma once

#include <string_view>
#include <vector>

#include "program/session.h"

// The program as its command line asks, from the arguments after its name,
// as main runs it. Returns the exit code of a command that returns (help,
// version, watch, a command line that is not understood); a session and a
// report end the process. A session starts in the system behind the platform
// seam: the real one, or the one put there in its place.
int RunCommandLine(const std::vector<std::string_view>& arguments);
