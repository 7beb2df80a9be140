#pragma once

// Display files kept in one directory, for a door that builds their names
// from what a caller typed (a bulletin number, a file's name) or from any
// other text it does not trust. DoorSendFile shows whatever its name leads
// to, as the door's own files; these show only what is in the directory.

#include <optional>
#include <string>
#include <string_view>

#include "door/door_text.h"

// The file DoorSendFileIn would send, as FindDisplayFile finds it below
// `directory` (a Linux directory, relative to the current one or absolute).
// Nothing when `name` is absolute (a leading '/' or '\', or a drive letter),
// when one of its parts is "..", or when the file found is a symbolic link,
// or lies past one, that leads out of the directory.
std::optional<std::string> FindDisplayFileIn(std::string_view directory, std::string_view name);

// DoorSendFile for the file FindDisplayFileIn finds; a name it refuses is not
// found, as a name without a file is.
DisplayEnd DoorSendFileIn(std::string_view directory, std::string_view name,
                          const DisplayFileOptions& options = {});
