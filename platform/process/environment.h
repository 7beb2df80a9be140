#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Who runs this process, and what its environment says.
namespace platform {

// The variable's value; none when it is not set.
std::optional<std::string> EnvironmentValue(std::string_view name);
std::uint32_t EffectiveUser();

// The descriptors every process starts with.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

}  // namespace platform
