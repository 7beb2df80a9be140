#pragma once

#include <optional>
#include <string>

#include "door/drop_files/bbsdev_drp.h"
#include "door/drop_files/chain_txt.h"
#include "door/drop_files/door32_sys.h"
#include "door/drop_files/door_sys.h"
#include "kit/door_session.h"
#include "platform/seam/session_options.h"

// Which of the drop files a door accepts is read, and what it tells.

// Where the drop path points: a directory, or one drop file in a directory.
struct DropPlace {
  // What the door's own dropDirectory is handed: the drop path, or the
  // directory of the file it names.
  std::string argument;
  // The same as a directory a file name is appended to.
  std::string directory;
  // The file the drop path names, as given; empty for a directory.
  std::string file;
};

// A drop path that names a regular file is that file in its directory;
// anything else is a directory.
DropPlace PlaceOfDropPath(const std::string& dropPath);

// What the drop files told about the caller, read before the line is opened
// since BBSDEV.DRP and DOOR32.SYS may name the line.
struct DropRead {
  std::optional<BbsdevDrp> bbsdev;
  std::optional<Door32Sys> door32;
  std::optional<DoorSys> doorSys;
  std::optional<ChainTxt> chain;
  bool dorinfo = false;
  std::string failure;  // the banner's message when none was read
  std::string hint;
  // A line for the sysop once the session has started, or empty.
  std::string note;
  // The speed of a remote session that the file gives no speed for, or that
  // a local file gave a caller on standard input and output.
  std::int32_t remoteSpeed = 0;

  bool Done() const { return bbsdev || door32 || doorSys || chain || dorinfo || !failure.empty(); }
};

// The accepted file read is the first of them: the one the drop path names;
// else BBSDEV.DRP where BBSDEV_DRP (bbsdevPath) names it; else the first in
// the drop directory, in the order BBSDEV.DRP, DOOR32.SYS, DOOR.SYS,
// CHAIN.TXT, DORINFOn.DEF (n the node, 1 when none is given), DORINFO1.DEF.
//
// The two that may name the line, read before the line is opened.
DropRead ReadLineDropFiles(unsigned accepted, const DropPlace& place,
                           const std::optional<std::string>& bbsdevPath);
// The others, in their order, when neither was read; the directory may be
// the door's own form of the drop path. A DORINFO file goes straight into the
// session record. With none there, the failure names every file accepted and
// the drop files that are there.
void ReadOtherDropFiles(unsigned accepted, const DropPlace& place, const std::string& directory,
                        std::optional<int> node, DropRead& read);

// The line and the charset the drop file names, decided from what the
// descriptors are, unless the command line named them.
void TakeDropLine(DropRead& read, platform::LineOptions& line, bool lineGiven, bool charsetGiven);

// Puts what the file told in the session record, and its node in the
// choices unless the command line gave one.
void TakeDropFiles(const DropRead& read, DoorChoices& choices);

// The names of the drop files a door accepts, in the order they are read.
std::string AcceptedDropFiles(unsigned accepted);
