#include "kit/kit_command_line.h"

#include "kit/nearest_name.h"

KitCommandLine ParseKitCommandLine(const std::vector<std::string_view>& arguments,
                                   const KitDoor& door) {
  KitCommandLine line;
  for (std::string_view argument : arguments) {
    if (!argument.starts_with("--")) {
      if (!line.dropArgument) {
        line.dropArgument = std::string(argument);
      } else {
        line.arguments.emplace_back(argument);
      }
      continue;
    }
    std::string_view name = argument.substr(2);
    std::optional<std::string_view> value;
    if (std::size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    std::string error;
    bool known = true;
    if (platform::Result<bool> mine = ParseDoorOption(name, value, line); !mine) {
      error = mine.Why();
    } else if (!*mine) {
      // The door's own handler keeps the form door authors were promised.
      known = door.option && door.option(name, value, error);
    }
    if (!known)
      error = "unknown option --" + std::string(name) + DidYouMean(name, kDoorOptionNames);
    if (!error.empty() && line.error.empty()) line.error = error;
  }
  return line;
}
