#pragma once

#include "kit/kit.h"

struct CommandLine;

// Brinvale as a door on the kit: its status bar colours, its note on a
// drive letter the switch form drops, its configuration, its drop path
// forms, its colour-coded banner, and as its body the checks for the
// exit-information file and the caller log (exit codes 2 and 3) before the
// two screens.
const KitDoor& BrinvaleDoor();

// Reads BRINVALE.CFG at start-up, telling the sysop of a file that is missing
// (then waits for Enter and ends the process with 1) or short (waits for
// Enter and goes on with what it held).
void ReadConfig();

// A session as the command line asks for it, on the kit's one start-up. Does
// not return: every path ends the process. The drop path is the first
// argument after the options, as the BBS passes it.
[[noreturn]] void RunSession(CommandLine& line);

// The drop path that the first argument names, before the configuration is
// known (a bare backslash or an empty switch form stays for the caller to
// replace by the BBS path).
void TakeDropPath(const char* argument);
