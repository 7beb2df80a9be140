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

// Where doors publish and watchers look when no --watch-dir is given:
// $BRINVALE_WATCH_DIR when it is set and not empty, else /tmp/brinvale-<uid>,
// as tmux keeps /tmp/tmux-<uid>. Nothing else in the environment counts, so a
// door that a BBS starts with next to no environment and the sysop's login
// shell come to the same answer.
std::string DefaultWatchDirectory();
inline constexpr std::string_view kWatchDirectoryVariable = "BRINVALE_WATCH_DIR";

// The descriptors every process starts with.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

}  // namespace platform
