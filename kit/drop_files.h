#pragma once

#include <optional>
#include <string>

#include "door/door32_sys.h"
#include "door/door_sys.h"
#include "kit/door_session.h"
#include "platform/seam/session_options.h"

// Which of the drop files a door accepts is read, and what it tells.

// What the drop directory told about the caller, read before the line is
// opened since DOOR32.SYS may name the line.
struct DropRead {
  std::optional<Door32Sys> door32;
  std::optional<DoorSys> doorSys;
  bool door32Tried = false;
  bool dorinfo = false;
  std::string failure;  // the banner's message when none was read
  std::string hint;
  // A line for the sysop once the session has started, or empty.
  std::string note;
};

// The accepted file read is the first of them in the drop directory, in the
// order DOOR32.SYS, DOOR.SYS, DORINFOn.DEF (n the node, 1 when none is
// given), DORINFO1.DEF; without any, the last of them is the one missed.
//
// DOOR32.SYS, read before the line is opened since it may name the line:
// when it is accepted and in the directory, or the only file accepted.
DropRead ReadDoor32SysFirst(unsigned accepted, const std::string& directory);
// The others, in their order, when DOOR32.SYS was not tried; the directory
// may be the door's own form of the drop path. A DORINFO file goes straight
// into the session record.
void ReadOtherDropFiles(unsigned accepted, const std::string& directory, std::optional<int> node,
                        DropRead& read);

// The line DOOR32.SYS names, unless the command line named one.
void TakeDropLine(DropRead& read, platform::LineOptions& line, bool lineGiven);

// Puts what DOOR32.SYS or DOOR.SYS told in the session record, and their
// node in the choices unless the command line gave one.
void TakeDropFiles(const DropRead& read, DoorChoices& choices);
