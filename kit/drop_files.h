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
  bool dorinfo = false;
  std::string failure;  // the banner's message when none was read
  std::string hint;
  // A line for the sysop once the session has started, or empty.
  std::string note;
};

// The first of the accepted files that is in the directory, in the order
// DOOR32.SYS, DOOR.SYS, DORINFOn.DEF (n the node, when one is given),
// DORINFO1.DEF; without any, the last of them is the one missed. A DORINFO
// file goes straight into the session record.
DropRead ReadDropFiles(unsigned accepted, const std::string& directory, std::optional<int> node);

// The line DOOR32.SYS names, unless the command line named one.
void TakeDropLine(DropRead& read, platform::LineOptions& line, bool lineGiven);

// Puts what DOOR32.SYS or DOOR.SYS told in the session record, and their
// node in the choices unless the command line gave one.
void TakeDropFiles(const DropRead& read, DoorChoices& choices);
