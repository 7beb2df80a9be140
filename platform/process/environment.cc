#include "platform/process/environment.h"

#include <unistd.h>

#include <cstdlib>

namespace platform {

std::optional<std::string> EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::uint32_t EffectiveUser() {
  return ::geteuid();
}

}  // namespace platform
