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
#include "door/door_text.h"
#include "kit/chat.h"
#include "kit/display_files.h"
#include "kit/input.h"
#include "kit/lightbar.h"
#include "kit/message_editor.h"
#include "kit/run_program.h"
#include "kit/shared_data.h"
#include "kit/sysop_keys.h"
#include "kit/version.h"
#include "kit/windows.h"

// Which drop files a door accepts. The one the drop path names is read, else
// BBSDEV.DRP where the environment variable BBSDEV_DRP names it, else the
// first of them in the drop directory, in this order: BBSDEV.DRP, DOOR32.SYS,
// DOOR.SYS, CHAIN.TXT, DORINFOn.DEF for node n (given with --node=N),
// DORINFO1.DEF.
enum KitDropFiles : unsigned {
  kDorinfo1Def = 1u << 0,
  kDoor32Sys = 1u << 1,
  kDoorSys = 1u << 2,
  kDorinfoNodeDef = 1u << 3,
  kChainTxt = 1u << 4,
  kBbsdevDrp = 1u << 5,
  kEveryDropFile = kDorinfo1Def | kDoor32Sys | kDoorSys | kDorinfoNodeDef | kChainTxt | kBbsdevDrp,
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

// Its texts are its own copies: a door may fill them from strings it builds.
struct KitDoor {
  std::string name;     // the door's name for the sysop, up to 25 characters
  std::string command;  // how it is run, for its messages and usage
  std::string version;  // up to 8 characters
  // What the door does, for --help: shown below the usage line.
  std::string about;
  // The door's own options' lines for --help, each ending in a newline.
  std::string options;
  unsigned dropFiles = kEveryDropFile;
  KitOptionHandler option = nullptr;
  KitBody body = nullptr;

  // The door's own steps of the start-up, each called at its moment; a door
  // that needs one sets it.
  // Once the door layer has its defaults and the door's name and version:
  // the door's own status bar colours, say.
  void (*prepare)() = nullptr;
  // Once the caller's line is open, before the drop path is looked at.
  void (*lineOpened)() = nullptr;
  // The directory the drop path names, in the door's own forms; it may read
  // the door's own files first. Without it a '/' is added to the drop path
  // when it ends in neither '/' nor '\'. DOOR32.SYS, which may name the line,
  // is looked for in that plain form before the line is opened.
  std::string (*dropDirectory)(const std::string& dropPath) = nullptr;
  // Once the drop file has been read into the session record.
  void (*dropFileRead)() = nullptr;
  // The banner of a start-up failure on the sysop's page, before its plain
  // lines go to standard error and the log.
  void (*banner)(std::string_view message) = nullptr;
  // The sysop's keys during the session; kNoSysopKeys turns them off.
  KitSysopKeys sysopKeys;
};

// Runs the door and returns the exit code for main to return. Paths that end
// the session (time limit, carrier loss, a signal) end the process instead.
int RunKitDoor(int argc, char** argv, const KitDoor& door);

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

// Ends a start-up that cannot go on, for the kit and for a door's own checks:
// the door's banner, then two lines for the sysop ("■ NAME Version VERSION"
// and "■ " + message, code page 437), the message with the hint and the exit
// code in the log, and "COMMAND: " + hint below the screen as the process
// ends with exitCode. The caller sees none of it.
[[noreturn]] void FailStartUp(std::string_view message, int exitCode, const std::string& hint);

// What --help shows for the door.
std::string KitUsageText(const KitDoor& door);
