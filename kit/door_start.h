#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/door_definition.h"
#include "kit/door_options.h"
#include "kit/door_session.h"

// The one start-up of a session, for RunKitDoor and for a program whose
// command line is its own, in this order: the door layer's defaults, the
// session's options and choices, BBSDEV.DRP or DOOR32.SYS when they may name
// the line, the line, the door's own configuration, the drop file in the
// directory the door names, the sysop's screen, publishing, the door's
// opening, its body and CloseDoor. The door's own steps come at their moments
// (KitDoor). Does not return.
[[noreturn]] void RunDoorSession(const KitDoor& door, DoorOptions& options,
                                 const std::optional<std::string>& dropArgument,
                                 const std::vector<std::string>& arguments, DoorChoices& choices);
