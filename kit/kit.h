#pragma once

// The door kit: one call that a door's main hands its command line to. It
// reads the drop file, opens the caller's line, the sysop's screen and the
// watchers' socket, runs the door's body and closes the door. The door writes
// its body with the operations and the session record of door/door.h.

#include <string>
#include <string_view>

#include "door/door.h"
#include "door/door_text.h"
#include "kit/chat.h"
#include "kit/door_definition.h"
#include "kit/run_program.h"
#include "kit/screens/display_files.h"
#include "kit/screens/input.h"
#include "kit/screens/lightbar.h"
#include "kit/screens/message_editor.h"
#include "kit/screens/windows.h"
#include "kit/shared_data.h"
#include "kit/sysop_keys.h"
#include "kit/sysop_notes.h"
#include "kit/version.h"

// Runs the door and returns the exit code for main to return. Paths that end
// the session (time limit, carrier loss, a signal) end the process instead.
int RunKitDoor(int argc, char** argv, const KitDoor& door);

// Ends a start-up that cannot go on, for the kit and for a door's own checks:
// the door's banner, then two lines for the sysop ("■ NAME Version VERSION"
// and "■ " + message, code page 437), the message with the hint and the exit
// code in the log, and "COMMAND: " + hint below the screen as the process
// ends with exitCode. The caller sees none of it.
[[noreturn]] void FailStartUp(std::string_view message, int exitCode, const std::string& hint);

// What --help shows for the door.
std::string KitUsageText(const KitDoor& door);
