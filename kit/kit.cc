#include "kit/kit.h"

#include <cstdio>
#include <new>

#include "codec/escape.h"
#include "codepage/cp437.h"
#include "kit/door_session.h"
#include "kit/door_start.h"
#include "kit/drop_files.h"
#include "kit/kit_command_line.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"
#include "platform/terminal/local_screen.h"
#include "platform/world/world.h"

namespace {

// The door whose start-up runs, for the one way a start-up fails.
const KitDoor* running = nullptr;

// The drop path as a directory a file name is appended to.
std::string PlainDirectory(const std::string& dropPath) {
  std::string directory = dropPath;
  if (!directory.empty() && !directory.ends_with('/') && !directory.ends_with('\\')) {
    directory += '/';
  }
  return directory;
}

}  // namespace

void FailStartUp(std::string_view message, int exitCode, const std::string& hint) {
  if (running && running->banner) running->banner(message);
  platform::ShowForSysop(codepage::Cp437("■ ") + DoorState.ProgramName.str() + " Version " +
                         DoorState.ProgramVersion.str());
  platform::ShowForSysop(codepage::Cp437("■ ") + std::string(message));
  platform::LogForSysop(
      codepage::Cp437ToUtf8(message) + " -- " + hint + "; exit " + std::to_string(exitCode),
      platform::LogLevel::kError);
  const std::string command = running ? std::string(running->command) : DoorState.ProgramName.str();
  platform::HintAtExit(command + ": " + hint);
  platform::EndProcess(exitCode);
}

void RunDoorSession(const KitDoor& door, DoorOptions& options,
                    const std::optional<std::string>& dropArgument,
                    const std::vector<std::string>& arguments, DoorChoices& choices) {
  running = &door;
  DoorDefaults();
  DoorState.ProgramName = door.name;
  DoorState.ProgramVersion = door.version;
  if (door.prepare) door.prepare();
  platform::System& system = platform::TheSystem();
  TakeSessionOptions(options, system.DefaultWatchDirectory(), choices);

  // DOOR32.SYS is read before the line is opened, since it may name the line.
  const std::string plain = dropArgument ? PlainDirectory(*dropArgument) : std::string();
  DropRead drop;
  if (dropArgument) drop = ReadDoor32SysFirst(door.dropFiles, plain);
  TakeDropLine(drop, options.session.line, options.lineGiven);
  system.StartSession(options.session);
  if (door.lineOpened) door.lineOpened();

  if (!dropArgument) {
    FailStartUp("You must specify a Drop Path", 1,
                "the BBS must pass the node's drop path, as in: " + std::string(door.command) +
                    " /srv/bbs/node1");
  }
  if (!drop.door32Tried) {
    const std::string directory = door.dropDirectory ? door.dropDirectory(*dropArgument) : plain;
    ReadOtherDropFiles(door.dropFiles, directory, options.node, drop);
  }
  if (!drop.failure.empty()) FailStartUp(drop.failure, 1, drop.hint);
  TakeDropFiles(drop, choices);
  DoorState.DoorError = kDoorOk;
  // Several Linux BBSes write speed 0 (a local session) for a caller on a socket.
  if (choices.SpeedOverride) DoorState.BaudRate = *choices.SpeedOverride;
  if (door.dropFileRead) door.dropFileRead();
  platform::SetLogCaller(DoorState.UserName.str());
  if (!system.StartLocalScreen(DoorState.BaudRate != 0, choices.Screen)) {
    platform::EndProcess(1);
  }
  PublishSession(choices);
  OpenDoor(25);
  if (door.body) door.body(arguments);
  CloseDoor();
}

namespace {

// The session's choices; the watchers' summary reads them while the door runs.
DoorChoices choices;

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
  RunDoorSession(door, line, line.dropArgument, line.arguments, choices);
}

}  // namespace

std::string KitUsageText(const KitDoor& door) {
  std::vector<std::string> names;
  if ((door.dropFiles & kDoor32Sys) != 0) names.emplace_back("DOOR32.SYS");
  if ((door.dropFiles & kDoorSys) != 0) names.emplace_back("DOOR.SYS");
  if ((door.dropFiles & kDorinfoNodeDef) != 0) {
    names.emplace_back((door.dropFiles & kDorinfo1Def) != 0 ? "DORINFOn.DEF (n the --node)"
                                                            : "DORINFOn.DEF (n the --node, or 1)");
  }
  if ((door.dropFiles & kDorinfo1Def) != 0) names.emplace_back("DORINFO1.DEF");
  std::string files;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) files += i + 1 == names.size() ? " or " : ", ";
    files += names[i];
  }
  const std::string command(door.command);
  return "Usage: " + command + " [OPTIONS] DROPPATH [ARGUMENTS]\n\n" + std::string(door.about) +
         "DROPPATH is the directory that holds " + files +
         " (the first of them there is read; DOOR32.SYS may name the caller's "
         "line).\n\nOptions:\n" +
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
