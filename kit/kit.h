#pragma once

// The door kit: one call that a door's main hands its command line to. It
// reads the drop file, opens the caller's line, the sysop's screen and the
// watchers' socket, runs the door's body and closes the door. The door writes
// its body with the operations and the session record of door/door.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "kit/input.h"
#include "kit/sysop_keys.h"

// Which drop files a door accepts; DOOR32.SYS is looked for first.
enum KitDropFiles : unsigned {
  kDorinfo1Def = 1u << 0,
  kDoor32Sys = 1u << 1,
};

// A door's own option, by its name without "--" and its value after '=', if
// any. Returns false when the name is not one of its options; sets error
// when the option is the door's but wrong.
using KitOptionHandler = bool (*)(std::string_view name, std::optional<std::string_view> value,
                                  std::string& error);
// The door itself, once the caller is on line: the words of the command line
// after the drop path come to it. The door closes when it returns, with
// DoorState.ExitCode as the exit code.
using KitBody = void (*)(const std::vector<std::string>& arguments);
// Runs once the drop file is read and before the door opens: the place to
// set DoorState's hooks (OnDoorOpen runs as the door opens) and to change
// what the drop file said.
using KitSetup = void (*)();

struct KitDoor {
  std::string_view name;     // the door's name for the sysop, up to 25 characters
  std::string_view command;  // how it is run, for its messages and usage
  std::string_view version;  // up to 8 characters
  // What the door does, for --help: shown below the usage line.
  std::string_view about;
  // The door's own options' lines for --help, each ending in a newline.
  std::string_view options;
  unsigned dropFiles = kDorinfo1Def | kDoor32Sys;
  KitOptionHandler option = nullptr;
  KitBody body = nullptr;
  KitSetup setup = nullptr;
  // The sysop's keys during the session; kNoSysopKeys turns them off.
  KitSysopKeys sysopKeys;
};

// The version of the kit itself. Its major number changes when a door must
// be changed to build on it again.
inline constexpr std::string_view kKitVersion = "1.10";

// Runs the door and returns the exit code for main to return. Paths that end
// the session (time limit, carrier loss, a signal) end the process instead.
int RunKitDoor(int argc, char** argv, const KitDoor& door);

// One line of the door's own for the system log and the --log file, as the
// kit's own notes go: with the node, the caller and the door's name in
// front. The text is UTF-8, as the door's source is; a byte that is not
// UTF-8 is read as code page 437. Control characters read as '?'.
void DoorLog(std::string_view text);

// What --help shows for the door.
std::string KitUsageText(const KitDoor& door);
