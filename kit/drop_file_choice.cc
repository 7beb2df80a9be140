#include "kit/drop_file_choice.h"

#include <bit>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/door.h"
#include "kit/door_definition.h"
#include "kit/door_options.h"
#include "platform/files/files.h"
#include "platform/process/environment.h"
#include "platform/seam/clock.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"
#include "platform/world/world.h"

namespace {

// A socket, a tty or a pipe with no speed is still a caller: the door must
// not take it for a local session, so it is given the fastest classic rate.
constexpr std::int32_t kRemoteSpeed = 115200;
// A banner wider than this would not fit the sysop's row beside its bullet.
constexpr std::size_t kBannerWidth = 76;

std::string DorinfoName(int node) {
  return "DORINFO" + std::to_string(node) + ".DEF";
}

// The node of DORINFOn.DEF in any letter case, or none for any other name.
std::optional<int> DorinfoNode(std::string_view name) {
  const std::string upper = UpperCase(name);
  if (!upper.starts_with("DORINFO") || !upper.ends_with(".DEF") || upper.size() < 12) {
    return std::nullopt;
  }
  const std::string_view digits = std::string_view(upper).substr(7, upper.size() - 11);
  return WholeNumber<int>(digits, 1, 255);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Accepts(unsigned accepted, KitDropFiles file) {
  return (accepted & file) != 0;
}

// The named file's place in the kit's table, or 0 when the kit reads no
// file of that name for this door.
unsigned NamedKind(unsigned accepted, const std::string& file) {
  const std::string upper = UpperCase(file);
  if (upper == "BBSDEV.DRP") return accepted & kBbsdevDrp;
  if (upper == "DOOR32.SYS") return accepted & kDoor32Sys;
  if (upper == "DOOR.SYS") return accepted & kDoorSys;
  if (upper == "CHAIN.TXT") return accepted & kChainTxt;
  if (std::optional<int> node = DorinfoNode(upper)) {
    if (*node == 1 && Accepts(accepted, kDorinfo1Def)) return kDorinfo1Def;
    return accepted & kDorinfoNodeDef;
  }
  return 0;
}

// Keeps the file read, or the banner's failure and the reader's reason.
template <typename Record>
void Keep(const platform::Result<Record>& file, std::optional<Record>& kept, std::string failure,
          DropRead& read) {
  if (file) {
    kept = *file;
  } else {
    read.failure = std::move(failure);
    read.hint = file.Why();
  }
}

void ReadBbsdev(const std::string& path, bool present, DropRead& read) {
  Keep(ReadBbsdevDrp(path, platform::UnixSeconds()), read.bbsdev,
       present ? "Cannot Read BBSDEV.DRP" : "Cannot Find BBSDEV.DRP", read);
}

void ReadDoor32(const std::string& directory, bool present, DropRead& read) {
  Keep(ReadDoor32Sys(directory), read.door32,
       present ? "Cannot Read DOOR32.SYS" : "Cannot Find DOOR32.SYS", read);
}

// The drop files in a directory that the door could mean, for a sysop who
// put the wrong one there.
std::vector<std::string> DropFilesThere(const std::string& directory) {
  std::vector<std::string> there;
  for (const std::string& name : platform::FileNamesIn(directory)) {
    const std::string upper = UpperCase(name);
    if (upper == "BBSDEV.DRP" || upper == "DOOR32.SYS" || upper == "DOOR.SYS" ||
        upper == "CHAIN.TXT" || DorinfoNode(upper)) {
      there.push_back(name);
    }
  }
  return there;
}

std::string Listed(const std::vector<std::string>& names, std::string_view last) {
  std::string listed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) listed += i + 1 == names.size() ? " " + std::string(last) + " " : ", ";
    listed += names[i];
  }
  return listed;
}

// What the drop files that are there would need, after a failure to find
// one the door reads.
std::string WhatIsThere(unsigned accepted, const std::string& directory) {
  const std::vector<std::string> there = DropFilesThere(directory);
  if (there.empty()) return {};
  std::string hint = "; " + platform::ShownPath(directory) + " holds " + Listed(there, "and");
  for (const std::string& name : there) {
    std::optional<int> node = DorinfoNode(name);
    if (node && *node != 1 && Accepts(accepted, kDorinfoNodeDef)) {
      hint += "; --node=" + std::to_string(*node) + " reads " + UpperCase(name);
      return hint;
    }
  }
  return hint + ", which " + platform::ProgramName() + " does not read (it reads " +
         AcceptedDropFiles(accepted) + ")";
}

}  // namespace

std::string AcceptedDropFiles(unsigned accepted) {
  std::vector<std::string> names;
  if (Accepts(accepted, kBbsdevDrp)) names.emplace_back("BBSDEV.DRP");
  if (Accepts(accepted, kDoor32Sys)) names.emplace_back("DOOR32.SYS");
  if (Accepts(accepted, kDoorSys)) names.emplace_back("DOOR.SYS");
  if (Accepts(accepted, kChainTxt)) names.emplace_back("CHAIN.TXT");
  if (Accepts(accepted, kDorinfoNodeDef)) names.emplace_back("DORINFOn.DEF");
  if (Accepts(accepted, kDorinfo1Def)) names.emplace_back("DORINFO1.DEF");
  return Listed(names, "or");
}

DropPlace PlaceOfDropPath(const std::string& dropPath) {
  DropPlace place;
  place.argument = dropPath;
  if (!dropPath.empty() && !dropPath.ends_with('/') && !dropPath.ends_with('\\') &&
      platform::FindFile(dropPath)) {
    const std::size_t slash = dropPath.find_last_of("/\\");
    place.file = FileNameOf(dropPath);
    place.argument = slash == std::string::npos ? "." : dropPath.substr(0, slash);
    if (place.argument.empty()) place.argument = dropPath.substr(0, 1);
  }
  place.directory = place.argument;
  if (!place.directory.ends_with('/') && !place.directory.ends_with('\\')) place.directory += '/';
  return place;
}

DropRead ReadLineDropFiles(unsigned accepted, const DropPlace& place,
                           const std::optional<std::string>& bbsdevPath) {
  DropRead read;
  if (!place.file.empty()) {
    const unsigned kind = NamedKind(accepted, place.file);
    if (kind == kBbsdevDrp) ReadBbsdev(place.directory + place.file, true, read);
    if (kind == kDoor32Sys) ReadDoor32(place.directory, true, read);
    return read;
  }
  if (Accepts(accepted, kBbsdevDrp) && bbsdevPath && !bbsdevPath->empty()) {
    ReadBbsdev(*bbsdevPath, platform::FindFile(*bbsdevPath).has_value(), read);
    if (!read.bbsdev) read.hint += " (the file BBSDEV_DRP names)";
    return read;
  }
  if (Accepts(accepted, kBbsdevDrp) && platform::FindFile(place.directory + "BBSDEV.DRP")) {
    ReadBbsdev(place.directory + "BBSDEV.DRP", true, read);
  } else if (Accepts(accepted, kDoor32Sys) && platform::FindFile(place.directory + "DOOR32.SYS")) {
    ReadDoor32(place.directory, true, read);
  }
  return read;
}

void ReadOtherDropFiles(unsigned accepted, const DropPlace& place, const std::string& directory,
                        std::optional<int> node, DropRead& read) {
  if (read.Done()) return;
  std::vector<std::string> names;
  if (!place.file.empty()) {
    const unsigned kind = NamedKind(accepted, place.file);
    if (kind == 0) {
      read.failure = "Cannot Find " + AcceptedDropFiles(accepted);
      if (read.failure.size() > kBannerWidth) read.failure = "Cannot Find A Drop File";
      read.hint = "the drop path names the file " +
                  platform::ShownPath(place.directory + place.file) + ", which " +
                  platform::ProgramName() + " does not read; give the directory that holds " +
                  AcceptedDropFiles(accepted) +
                  (std::has_single_bit(accepted) ? ", or that file" : ", or one of those files");
      return;
    }
    names.push_back(UpperCase(place.file));
  } else {
    if (Accepts(accepted, kDoorSys)) names.emplace_back("DOOR.SYS");
    if (Accepts(accepted, kChainTxt)) names.emplace_back("CHAIN.TXT");
    if (Accepts(accepted, kDorinfoNodeDef)) names.push_back(DorinfoName(node.value_or(1)));
    if (Accepts(accepted, kDorinfo1Def) && (names.empty() || names.back() != DorinfoName(1))) {
      names.push_back(DorinfoName(1));
    }
  }
  for (const std::string& name : names) {
    if (place.file.empty() && !platform::FindFile(directory + name)) continue;
    if (name == "DOOR.SYS") {
      Keep(ReadDoorSys(directory), read.doorSys, "Cannot Read " + name, read);
      return;
    }
    if (name == "CHAIN.TXT") {
      Keep(ReadChainTxt(directory), read.chain, "Cannot Read " + name, read);
      return;
    }
    const bool before = DoorState.NodeDropFile;
    const int fileNode = DorinfoNode(name).value_or(1);
    DoorState.NodeDropFile = fileNode != 1;
    // The file does not say which node it is for: the command line does, or
    // else the number in its name.
    if (fileNode != 1) DoorState.NodeNumber = static_cast<std::uint8_t>(fileNode);
    ReadDropFile(directory);
    DoorState.NodeDropFile = before;
    if (node && Accepts(accepted, kDorinfoNodeDef)) {
      DoorState.NodeNumber = static_cast<std::uint8_t>(*node);
    }
    read.dorinfo = DoorState.DoorError != kDropFileNotOpened;
    if (!read.dorinfo) {
      read.failure = "Cannot Find " + name;
      read.hint = platform::WhyNotOpened(directory + name, false);
    }
    return;
  }
  // None is there: say which were looked for, and which drop files are.
  std::vector<std::string> every;
  if (Accepts(accepted, kBbsdevDrp)) every.emplace_back("BBSDEV.DRP");
  if (Accepts(accepted, kDoor32Sys)) every.emplace_back("DOOR32.SYS");
  every.insert(every.end(), names.begin(), names.end());
  if (every.size() == 1) {
    read.failure = "Cannot Find " + every.front();
    read.hint = platform::WhyNotOpened(directory + every.front(), false);
  } else {
    read.failure = "Cannot Find " + Listed(every, "or");
    if (read.failure.size() > kBannerWidth) read.failure = "Cannot Find A Drop File";
    const std::string why = platform::WhyNotOpened(directory + every.back(), false);
    read.hint = "looked in " + platform::ShownPath(directory) + " for " + Listed(every, "or") +
                " in any letter case" +
                (why.ends_with("a directory on the way is missing") ? ": the directory is not there"
                                                                    : ": none is there");
    if (Accepts(accepted, kBbsdevDrp)) read.hint += " (and BBSDEV_DRP is not set)";
  }
  read.hint += WhatIsThere(accepted, directory);
}

void TakeDropLine(DropRead& read, platform::LineOptions& line, bool lineGiven, bool charsetGiven) {
  platform::System& system = platform::TheSystem();
  auto kind = [&](int descriptor) { return system.KindOfDescriptor(descriptor); };
  // No terminal on standard input, but a socket or a pipe: a caller is there.
  auto callerOnStandardInput = [&] {
    const platform::DescriptorKind input = kind(platform::kStandardInput);
    return input == platform::DescriptorKind::kSocket || input == platform::DescriptorKind::kPipe;
  };
  auto kindName = [](platform::DescriptorKind k) {
    return k == platform::DescriptorKind::kSocket ? "a socket" : "a pipe";
  };
  if (read.bbsdev) {
    BbsdevDrp& file = *read.bbsdev;
    read.remoteSpeed = kRemoteSpeed;
    if (!charsetGiven) {
      const std::string plain = UpperCase(file.charset);
      std::optional<platform::Charset> charset = CharsetNamed(file.charset);
      if (plain == "US-ASCII" || plain == "ASCII" || plain == "ANSI_X3.4-1968") {
        charset = platform::Charset::kCp437;
      }
      if (!charset || *charset == platform::Charset::kAuto) {
        read.failure = "Cannot Read BBSDEV.DRP";
        read.hint = "BBSDEV.DRP: line 12 names the character set " + file.charset +
                    "; the door speaks UTF-8 or IBM437 (give --charset=utf8 or --charset=cp437)";
        return;
      }
      line.charset = *charset;
    }
    if (file.comm == BbsdevComm::kLocal) {
      if (lineGiven && line.kind != platform::LineKind::kStdio) {
        file.comm = BbsdevComm::kStdio;
        read.note =
            "BBSDEV.DRP line 2 gives local, but --line names the caller's line: the "
            "caller is taken there";
      } else if (callerOnStandardInput()) {
        file.comm = BbsdevComm::kStdio;
        line.kind = platform::LineKind::kStdio;
        read.note = std::string("BBSDEV.DRP line 2 gives local, but standard input is ") +
                    kindName(kind(platform::kStandardInput)) +
                    ", not a terminal: the caller is taken on standard input and output";
      }
      return;
    }
    if (lineGiven) return;
    switch (file.comm) {
      case BbsdevComm::kLocal:
        return;
      case BbsdevComm::kStdio:
        line.kind = platform::LineKind::kStdio;
        return;
      case BbsdevComm::kSocket:
      case BbsdevComm::kSerial:
        line.kind = platform::LineKind::kDescriptor;
        line.descriptor = file.descriptor;
        if (file.comm == BbsdevComm::kSocket && !line.telnet) {
          read.note = "BBSDEV.DRP line 2 gives socket " + std::to_string(file.descriptor) +
                      ": the caller is taken on it without telnet (add --telnet if that is the "
                      "raw telnet connection)";
        }
        return;
    }
    return;
  }
  if (!read.door32) return;
  Door32Sys& file = *read.door32;
  if (file.commType == CommType::kLocal) {
    // A line the command line names has a caller on it, whatever the file
    // says (ENiGMA½ writes 0/0 for the door that connects back to it).
    const bool namedLine = lineGiven && line.kind != platform::LineKind::kStdio;
    if (!namedLine && !callerOnStandardInput()) return;
    // A BBS that runs its stdio doors this way writes 0/0 too; refusing the
    // session would stop a caller who is there.
    line.kind = namedLine ? line.kind : platform::LineKind::kStdio;
    read.remoteSpeed = file.lineSpeed != 0 ? file.lineSpeed : kRemoteSpeed;
    const std::string at = " at " + std::to_string(read.remoteSpeed) + " bit/s";
    read.note = namedLine ? "DOOR32.SYS line 1 gives comm type 0 (local), but --line names the "
                            "caller's line: the caller is taken there" +
                                at
                          : "DOOR32.SYS line 1 gives comm type 0 (local), but standard input is " +
                                std::string(kindName(kind(platform::kStandardInput))) +
                                ", not a terminal: the caller is taken on standard input and "
                                "output" +
                                at;
    return;
  }
  if (lineGiven) return;
  const bool telnetType = file.commType == CommType::kTelnet;
  if (file.handle == kNoHandle) {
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
  const platform::DescriptorKind handed = kind(file.handle);
  const bool terminal = handed == platform::DescriptorKind::kTerminal;
  const bool pipe = handed == platform::DescriptorKind::kPipe;
  // A tty is never a raw telnet connection: a pty bridge's door speaks plain
  // bytes to the caller's terminal. Nor is a pipe, which only a BBS that
  // spoke telnet itself hands over (Mystic on Unix, handle 1).
  if (telnetType && !terminal && !pipe) line.telnet = true;
  if ((file.handle == platform::kStandardInput || file.handle == platform::kStandardOutput) &&
      handed != platform::DescriptorKind::kClosed) {
    // Handle 0 or 1 is the standard input and output the BBS gave: read from
    // the one and written to the other, as a pipe pair needs.
    line.kind = platform::LineKind::kStdio;
  } else {
    // A socket or a tty handed over in DOOR32.SYS is the line.
    line.kind = platform::LineKind::kDescriptor;
    line.descriptor = file.handle;
  }
  if (telnetType && (terminal || pipe) && !line.telnet) {
    read.note = "DOOR32.SYS gives comm type 2 on descriptor " + std::to_string(file.handle) +
                (terminal ? ", a terminal" : ", a pipe") +
                ": the caller is taken on it without telnet";
  }
}

void TakeDropFiles(const DropRead& read, DoorChoices& choices) {
  int node = 0;
  if (read.bbsdev) {
    TakeBbsdevDrp(*read.bbsdev, read.remoteSpeed != 0 ? read.remoteSpeed : kRemoteSpeed);
    node = read.bbsdev->node;
  } else if (read.door32) {
    TakeDoor32Sys(*read.door32);
    if (read.door32->commType == CommType::kLocal && read.remoteSpeed != 0) {
      DoorState.BaudRate = read.remoteSpeed;
    }
    node = read.door32->node;
  } else if (read.doorSys) {
    TakeDoorSys(*read.doorSys);
    node = read.doorSys->node;
  } else if (read.chain) {
    TakeChainTxt(*read.chain);
  }
  if (!choices.WatchNode && node != 0) {
    choices.WatchNode = node;
    platform::SetLogNode(node);
  }
  if (!read.note.empty()) platform::NoteForSysop(read.note);
}
