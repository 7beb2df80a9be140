#include "kit/kit_command_line.h"

#include <iterator>
#include <vector>

#include "kit/nearest_name.h"

namespace {

// The door's own option names, as its --help text lists them: each line that
// begins, after blanks, with --NAME. The text a door writes anyway is the one
// list of its options, so a mistyped one finds its nearest without the door
// naming them twice.
std::vector<std::string_view> DoorOptionNames(std::string_view help) {
  std::vector<std::string_view> names;
  while (!help.empty()) {
    const std::size_t end = help.find('\n');
    std::string_view line = help.substr(0, end);
    help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos || !line.substr(start).starts_with("--")) continue;
    line = line.substr(start + 2);
    const std::size_t stop = line.find_first_of("= [,\t");
    if (std::string_view name = line.substr(0, stop); !name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace

KitCommandLine ParseKitCommandLine(const std::vector<std::string_view>& arguments,
                                   const KitDoor& door) {
  KitCommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!argument.starts_with("--")) {
      if (!line.dropArgument) {
        line.dropArgument = std::string(argument);
      } else {
        line.arguments.emplace_back(argument);
      }
      continue;
    }
    const auto [name, value] = SplitOption(argument);
    std::string error;
    bool known = true;
    // Whether a missing value is what the error is about: a kit option that
    // takes one, or the door's own, whose handler had none to look at.
    bool wantedValue = !value && DoorOptionTakesValue(name);
    if (platform::Result<bool> mine = ParseDoorOption(name, value, line); !mine) {
      error = mine.Why();
    } else if (!*mine) {
      // The door's own handler keeps the form door authors were promised.
      known = door.option && door.option(name, value, error);
      wantedValue = !value;
    }
    if (!known) {
      std::vector<std::string_view> names = DoorOptionNames(door.options);
      names.insert(names.end(), std::begin(kDoorOptionNames), std::end(kDoorOptionNames));
      // A name the help lists but no handler takes is no slip to correct.
      std::erase(names, name);
      error = "unknown option --" + std::string(name) + DidYouMean(name, names);
    } else if (!error.empty() && wantedValue && i + 1 < arguments.size() &&
               !arguments[i + 1].starts_with("--")) {
      error = WithTheFormThatWorks(error, name, arguments[i + 1]);
    }
    if (!error.empty() && line.error.empty()) line.error = error;
  }
  return line;
}
