#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/door_options.h"
#include "kit/door_session.h"
#include "kit/door_definition.h"

// The one start-up of a session, for RunKitDoor and for a program whose
// command line is its own: the session's options and choices, DOOR32.SYS
// when it may name the line, the line, the drop file in the directory the
// door names, the sysop's screen, publishing, the door's opening, its body
// and CloseDoor. The door's own steps come at their moments (KitDoor). Does not
// return.
[[noreturn]] void RunDoorSession(const KitDoor& door, DoorOptions& options,
                                 const std::optional<std::string>& dropArgument,
                                 const std::vector<std::string>& arguments, DoorChoices& choices);
