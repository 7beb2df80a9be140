#include "kit/screens/display_files.h"

#include "platform/files/files.h"

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// A name that can only lead below the directory it is looked up in: not
// absolute, no drive letter (which --drive maps anywhere), no step up.
bool StaysBelow(std::string_view name) {
  if (name.empty() || IsSeparator(name.front())) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  while (!name.empty()) {
    std::size_t end = 0;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(0, end) == "..") return false;
    name.remove_prefix(end < name.size() ? end + 1 : end);
  }
  return true;
}

}  // namespace

std::optional<std::string> FindDisplayFileIn(std::string_view directory, std::string_view name) {
  if (!StaysBelow(name)) return std::nullopt;
  std::string inside(directory.empty() ? "." : directory);
  if (!inside.ends_with('/')) inside += '/';
  std::optional<std::string> found = FindDisplayFile(inside + std::string(name));
  if (!found || !platform::LeadsInside(directory, *found)) return std::nullopt;
  return found;
}

DisplayEnd DoorSendFileIn(std::string_view directory, std::string_view name,
                          const DisplayFileOptions& options) {
  const std::optional<std::string> found = FindDisplayFileIn(directory, name);
  if (!found) return DisplayEnd::kNotFound;
  return DoorSendFile(*found, options);
}
