#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/door_definition.h"
#include "kit/door_options.h"

// A kit door's command line: the options every door takes, the door's own
// options, the drop path, and the words after it for the door.
struct KitCommandLine : DoorOptions {
  std::optional<std::string> dropArgument;
  std::vector<std::string> arguments;
  // Empty when the arguments were understood; otherwise says what was wrong.
  std::string error;
};

KitCommandLine ParseKitCommandLine(const std::vector<std::string_view>& arguments,
                                   const KitDoor& door);
