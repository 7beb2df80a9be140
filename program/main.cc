#include <string_view>
#include <vector>

#include "platform/system.h"
#include "program/entry.h"

int main(int argc, char** argv) {
  platform::GuardStandardDescriptors();
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : argc), argv + argc);
  return RunCommandLine(arguments);
}
