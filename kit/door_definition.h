#pragma once

// What a door tells the kit about itself: its names and texts, the drop files
// it accepts, its own options, its body and its own steps of the start-up.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/sysop_keys.h"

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

  // The door's own steps of the start-up, each called at its moment, in this
  // order; a door that needs one sets it.
  // Once the door layer has its defaults and the door's name and version:
  // the door's own status bar colours, say.
  void (*prepare)() = nullptr;
  // Once the caller's line and the log are open, before the drop path is
  // looked at.
  void (*lineOpened)() = nullptr;
  // The door's own configuration, once a drop path is known to be given and
  // before the drop directory is asked for. It may write to the sysop's page,
  // wait for Enter and end the start-up. Where the command line places the
  // sysop's screen (--local, or --speed=0 on this terminal), that screen is
  // open by then, so the sysop sees the messages and can answer.
  void (*readConfiguration)() = nullptr;
  // The directory the drop path names, in the door's own forms; it may use
  // what readConfiguration read. Without it a '/' is added to the drop path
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
