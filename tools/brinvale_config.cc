/*
 * Runs the configuration tool on the command line's words, then writes its collected output and
 * errors, turning a failed flush into a file error.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/config_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : argc), argv + argc);
  std::string out, err;
  int code = RunConfigTool(arguments, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  if (std::fflush(stdout) != 0 && code == kToolOk) code = kToolFileError;
  return code;
}
