#include "platform/process/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

std::optional<std::string> EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::uint32_t EffectiveUser() {
  return ::geteuid();
}

std::string DefaultWatchDirectory() {
  std::optional<std::string> moved = EnvironmentValue(kWatchDirectoryVariable);
  if (moved && !moved->empty()) return *moved;
  return "/tmp/brinvale-" + std::to_string(EffectiveUser());
}

}  // namespace platform
