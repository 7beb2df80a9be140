#pragma once

#include <string>
#include <string_view>
#include <vector>

// brinvale-config: makes, shows and changes the door's configuration file.
inline constexpr int kToolOk = 0;
inline constexpr int kToolUsageError = 1;  // the arguments or a value were wrong
inline constexpr int kToolFileError = 2;   // a file could not be read or written

// Runs the program on its arguments (without the program's name). What it
// would print goes to `out` and `err`; preview alone hands the terminal to the
// door, after both have been written. Returns the exit code.
int RunConfigTool(const std::vector<std::string_view>& arguments, std::string& out,
                  std::string& err);

std::string ConfigToolUsage();
