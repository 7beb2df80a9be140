#pragma once

// Another program on the caller's line: a file transfer program (sz, rz), an
// external editor, another door. The door hands the caller over and takes
// them back, as doors do for a transfer.

#include <string>
#include <vector>

// How the program's run went.
struct DoorProgramRun {
  bool started = false;       // false: `why` says why it could not be
  int exitCode = -1;          // its exit code, 128 + the signal that ended it
  bool endedByDoor = false;   // the caller hung up, the time ran out or the sysop ended it
  bool endedBySysop = false;  // the sysop pressed Escape
  std::string why;
};

// Runs `program` (found on the PATH when it has no '/') with `arguments` in
// `directory` (empty: the door's own), with the caller's line as its standard
// input and output, and waits for it. The kit's own reading of keys stops
// meanwhile; the door relays the bytes, so a telnet line still doubles 0FFh
// and answers the client, and bytes pass unchanged in any character set.
// The sysop's screen and `brinvale watch` say what runs, and the status bar's
// time left goes on; the time runs as at a prompt, the idle count does not.
// A hang-up ends the program (SIGHUP, then SIGTERM, then SIGKILL, a moment
// apart) and then the door, as at a prompt. When the time runs out the program
// is ended (SIGTERM, then SIGKILL) and the door takes its time-up path: the
// time-up hook may give time back, and DoorRunProgram returns. The sysop's
// keys (and a watcher's) never reach the program: the sysop keys of the kit
// still work, but for the chat, and Escape ends the program, the caller
// staying on. Locks of DoorLock are given up first: a program may run for
// minutes. Not on a local session, which has no line to hand over.
DoorProgramRun DoorRunProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& directory = "");

// A program runs on the caller's line now: nothing else may write to it.
bool DoorProgramRunning();
