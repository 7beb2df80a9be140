#include "kit/kit.h"

#include <cstdio>
#include <new>

#include "codec/escape.h"
#include "codepage/cp437.h"
#include "door/door32_sys.h"
#include "kit/door_session.h"
#include "kit/kit_command_line.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"
#include "platform/terminal/local_screen.h"
#include "platform/world/world.h"

namespace {

// A start-up failure: the banner on the sysop's screen, the reason and what
// to do in the log and below the screen, and the exit code.
[[noreturn]] void FailWith(const KitDoor& door, std::string_view message, int exitCode,
                           const std::string& hint) {
  platform::ShowForSysop(codepage::Cp437("■ ") + DoorState.ProgramName.str() + " Version " +
                         DoorState.ProgramVersion.str());
  platform::ShowForSysop(codepage::Cp437("■ ") + std::string(message));
  platform::LogForSysop(std::string(message) + " -- " + hint + "; exit " + std::to_string(exitCode),
                        platform::LogLevel::kError);
  platform::HintAtExit(std::string(door.command) + ": " + hint);
  platform::EndProcess(exitCode);
}

// What the drop directory told about the caller, read before the line is
// opened since DOOR32.SYS may name the line.
struct DropRead {
  std::optional<Door32Sys> door32;
  bool dorinfo = false;
  std::string failure;  // the banner's message when neither was read
  std::string hint;
};

DropRead ReadDropFiles(const KitDoor& door, const std::string& directory) {
  DropRead read;
  const bool door32 = (door.dropFiles & kDoor32Sys) != 0;
  const bool dorinfo = (door.dropFiles & kDorinfo1Def) != 0;
  if (door32 && (platform::FindFile(directory + "DOOR32.SYS") || !dorinfo)) {
    read.door32 = ReadDoor32Sys(directory, read.hint);
    if (!read.door32) {
      read.failure = platform::FindFile(directory + "DOOR32.SYS") ? "Cannot Read DOOR32.SYS"
                                                                  : "Cannot Find DOOR32.SYS";
    }
    return read;
  }
  ReadDropFile(directory);
  read.dorinfo = DoorState.DoorError != kDropFileNotOpened;
  if (!read.dorinfo) {
    read.failure = "Cannot Find DORINFO1.DEF";
    read.hint = platform::WhyNotOpened(directory + "DORINFO1.DEF", false);
  }
  return read;
}

// The session's choices; the watchers' summary reads them while the door runs.
DoorChoices choices;

[[noreturn]] void RunSession(const KitDoor& door, KitCommandLine& line) {
  DoorDefaults();
  DoorState.ProgramName = door.name;
  DoorState.ProgramVersion = door.version;
  TakeSessionOptions(line, watch::DefaultWatchDirectory(), choices);
  std::string directory = line.dropArgument.value_or("");
  if (!directory.empty() && !directory.ends_with('/') && !directory.ends_with('\\')) {
    directory += '/';
  }
  DropRead drop;
  if (line.dropArgument) drop = ReadDropFiles(door, directory);
  // A socket or a tty handed over in DOOR32.SYS is the line, unless the
  // command line names one.
  if (drop.door32 && drop.door32->commType != CommType::kLocal && !line.lineGiven) {
    line.session.line.kind = platform::LineKind::kDescriptor;
    line.session.line.descriptor = drop.door32->handle;
    if (drop.door32->commType == CommType::kTelnet) line.session.line.telnet = true;
  }
  platform::StartSystemSession(line.session);
  if (!line.dropArgument) {
    FailWith(door, "You must specify a Drop Path", 1,
             "the BBS must pass the node's drop path, as in: " + std::string(door.command) +
                 " /srv/bbs/node1");
  }
  if (!drop.failure.empty()) FailWith(door, drop.failure, 1, drop.hint);
  if (drop.door32) {
    TakeDoor32Sys(*drop.door32);
    if (!choices.WatchNode && drop.door32->node != 0) {
      choices.WatchNode = drop.door32->node;
      platform::SetLogNode(drop.door32->node);
    }
  }
  DoorState.DoorError = kDoorOk;
  if (choices.SpeedOverride) DoorState.BaudRate = *choices.SpeedOverride;
  platform::SetLogCaller(DoorState.UserName.str());
  if (!platform::StartLocalScreen(DoorState.BaudRate != 0, choices.Screen)) {
    platform::EndProcess(1);
  }
  PublishSession(choices);
  if (door.setup) door.setup();
  UseSysopKeys(door.sysopKeys);
  OpenDoor(25);
  if (door.body) door.body(line.arguments);
  CloseDoor();
}

int Run(int argc, char** argv, const KitDoor& door) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : argc), argv + argc);
  KitCommandLine line = ParseKitCommandLine(arguments, door);
  const std::string command(door.command);
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", command.c_str(),
                 codec::EscapeControls(line.error).c_str(), command.c_str());
    return 1;
  }
  if (line.help) {
    std::fputs(KitUsageText(door).c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("%.*s %.*s\nBrinvale door kit %.*s\n", static_cast<int>(door.name.size()),
                door.name.data(), static_cast<int>(door.version.size()), door.version.data(),
                static_cast<int>(kKitVersion.size()), kKitVersion.data());
    return 0;
  }
  RunSession(door, line);
}

}  // namespace

std::string KitUsageText(const KitDoor& door) {
  std::string files;
  if ((door.dropFiles & kDoor32Sys) != 0) files = "DOOR32.SYS";
  if ((door.dropFiles & kDorinfo1Def) != 0) {
    files += files.empty() ? "DORINFO1.DEF" : " or DORINFO1.DEF";
  }
  const std::string command(door.command);
  return "Usage: " + command + " [OPTIONS] DROPPATH [ARGUMENTS]\n\n" + std::string(door.about) +
         "DROPPATH is the directory that holds " + files +
         " (DOOR32.SYS is read first and may name the caller's line).\n\nOptions:\n" +
         std::string(door.options) + std::string(kDoorOptionsHelp) +
         "\nExit codes: 0 normal end (also time limit, inactivity, lost carrier);\n"
         "1 bad command line, no DROPPATH, no drop file, a line or a --log file that\n"
         "cannot be opened, or a local session without a terminal; 128 + the signal\n"
         "for SIGTERM (143) and SIGINT (130), and for SIGHUP (129) in a local session;\n"
         "otherwise the door's own code or a run-time error number.\n";
}

int RunKitDoor(int argc, char** argv, const KitDoor& door) {
  platform::GuardStandardDescriptors();
  platform::GuardHeap();
  try {
    return Run(argc, argv, door);
  } catch (const std::bad_alloc&) {
    // An allocation that failed without asking the guard.
    platform::RunError(platform::kHeapOverflow);
  }
}
