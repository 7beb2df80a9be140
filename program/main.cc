#include <new>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "platform/world/world.h"
#include "program/entry.h"

int main(int argc, char** argv) {
  platform::GuardStandardDescriptors();
  platform::GuardHeap();
  try {
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : argc), argv + argc);
    return RunCommandLine(arguments);
  } catch (const std::bad_alloc&) {
    // An allocation that failed without asking the guard, such as an array
    // of impossible length.
    platform::RunError(platform::kHeapOverflow);
  }
}
