#pragma once

// What a door tells the sysop about its session while it runs: the screen it
// shows, for the list of running nodes, and lines of its own for the log.

#include <string_view>

// Names the screen the door shows now, for the sysop's list of running nodes
// (`brinvale watch`): up to 24 printable ASCII characters of the door's
// choosing, such as "main menu". Until a door names one it is "start-up".
void NameShownScreen(std::string_view name);

// One line of the door's own for the system log and the --log file, as the
// kit's own notes go: with the node, the caller and the door's name in
// front. The text is UTF-8, as the door's source is; a byte that is not
// UTF-8 is read as code page 437. Control characters are escaped (\x01), as
// in every note for the sysop.
void DoorLog(std::string_view text);
