#include "kit/drop_files.h"

#include <string_view>
#include <vector>

#include "door/door.h"
#include "kit/kit.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"

namespace {

std::string DorinfoName(int node) {
  return "DORINFO" + std::to_string(node) + ".DEF";
}

}  // namespace

DropRead ReadDoor32SysFirst(unsigned accepted, const std::string& directory) {
  DropRead read;
  if ((accepted & kDoor32Sys) == 0) return read;
  const bool present = platform::FindFile(directory + "DOOR32.SYS").has_value();
  if (!present && (accepted & ~unsigned{kDoor32Sys} & kEveryDropFile) != 0) return read;
  read.door32Tried = true;
  platform::Result<Door32Sys> door32 = ReadDoor32Sys(directory);
  if (door32) {
    read.door32 = *door32;
  } else {
    read.failure = present ? "Cannot Read DOOR32.SYS" : "Cannot Find DOOR32.SYS";
    read.hint = door32.Why();
  }
  return read;
}

void ReadOtherDropFiles(unsigned accepted, const std::string& directory, std::optional<int> node,
                        DropRead& read) {
  std::vector<std::string> names;
  if ((accepted & kDoorSys) != 0) names.emplace_back("DOOR.SYS");
  const bool byNode = (accepted & kDorinfoNodeDef) != 0;
  if (byNode) names.push_back(DorinfoName(node.value_or(1)));
  if ((accepted & kDorinfo1Def) != 0 && (names.empty() || names.back() != DorinfoName(1))) {
    names.push_back(DorinfoName(1));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const bool present = platform::FindFile(directory + name).has_value();
    if (!present && i + 1 < names.size()) continue;
    if (name == "DOOR.SYS") {
      platform::Result<DoorSys> doorSys = ReadDoorSys(directory);
      if (doorSys) {
        read.doorSys = *doorSys;
      } else {
        read.failure = (present ? "Cannot Read " : "Cannot Find ") + name;
        read.hint = doorSys.Why();
      }
      return;
    }
    const bool before = DoorState.NodeDropFile;
    const bool numbered = name != DorinfoName(1);
    DoorState.NodeDropFile = numbered;
    // The file does not say which node it is for: the command line does.
    if (node && byNode) DoorState.NodeNumber = static_cast<std::uint8_t>(*node);
    ReadDropFile(directory);
    DoorState.NodeDropFile = before;
    read.dorinfo = DoorState.DoorError != kDropFileNotOpened;
    if (!read.dorinfo) {
      read.failure = "Cannot Find " + name;
      read.hint = platform::WhyNotOpened(directory + name, false);
    }
    return;
  }
}

void TakeDropLine(DropRead& read, platform::LineOptions& line, bool lineGiven) {
  if (!read.door32 || read.door32->commType == CommType::kLocal || lineGiven) return;
  if (read.door32->handle == kNoHandle) {
    // The BBS that writes -1 runs the door with the caller on standard input
    // and output, having spoken telnet itself; that is the kit's own default
    // line, so the door runs, and the sysop learns how it was taken.
    line.kind = platform::LineKind::kStdio;
    read.note =
        "DOOR32.SYS line 2 gives comm handle -1, no descriptor: the caller is taken on "
        "standard input and output";
    // A sysop who gave --telnet has already said what the line is.
    read.note += line.telnet ? ", as a raw telnet connection (--telnet)"
                             : " (add --telnet if that is the raw telnet connection)";
    return;
  }
  // A socket or a tty handed over in DOOR32.SYS is the line.
  line.kind = platform::LineKind::kDescriptor;
  line.descriptor = read.door32->handle;
  if (read.door32->commType == CommType::kTelnet) line.telnet = true;
}

void TakeDropFiles(const DropRead& read, DoorChoices& choices) {
  int node = 0;
  if (read.door32) {
    TakeDoor32Sys(*read.door32);
    node = read.door32->node;
  } else if (read.doorSys) {
    TakeDoorSys(*read.doorSys);
    node = read.doorSys->node;
  }
  if (!choices.WatchNode && node != 0) {
    choices.WatchNode = node;
    platform::SetLogNode(node);
  }
  if (!read.note.empty()) platform::NoteForSysop(read.note);
}
