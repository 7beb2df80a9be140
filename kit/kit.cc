#include "kit/kit.h"

#include <cstdio>
#include <new>

#include "codec/escape.h"
#include "codepage/cp437.h"
#include "kit/door_session.h"
#include "kit/door_start.h"
#include "kit/drop_file_choice.h"
#include "kit/kit_command_line.h"
#include "platform/files/files.h"
#include "platform/process/environment.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"
#include "platform/terminal/local_screen.h"
#include "platform/world/world.h"

namespace {

// A paragraph of the usage, broken between words to fit 78 columns.
std::string Wrapped(const std::string& text) {
  constexpr std::size_t kWidth = 78;
  std::string lines, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      lines += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return lines + line + "\n";
}

// The door whose start-up runs, for the one way a start-up fails.
const KitDoor* running = nullptr;
// A door on the kit, not Brinvale itself: its key reads give up the nodes'
// locks and show the nodes' messages.
bool kit_door = false;

}  // namespace

void FailStartUp(std::string_view message, int exitCode, const std::string& hint) {
  if (running && running->banner) running->banner(message);
  platform::ShowForSysop(codepage::Cp437("■ ") + DoorState.ProgramName.str() + " Version " +
                         DoorState.ProgramVersion.str());
  platform::ShowForSysop(codepage::Cp437("■ ") + std::string(message));
  platform::LogForSysop(
      codepage::Cp437ToUtf8(message) + " -- " + hint + "; exit " + std::to_string(exitCode),
      platform::LogLevel::kError);
  platform::HintAtExit(platform::MessagePrefix() + hint);
  platform::EndProcess(exitCode);
}

namespace {

// What the start-up's steps hand on to the later ones.
struct StartUp {
  const KitDoor& door;
  DoorOptions& options;
  const std::optional<std::string>& dropArgument;
  DoorChoices& choices;
  DropPlace place;
  DropRead drop;
};

void CallHook(void (*hook)()) {
  if (hook) hook();
}

void GiveDoorLayerItsDefaults(const KitDoor& door) {
  DoorDefaults();
  if (kit_door) DoorState.OnKeyWait = &KitKeyWait;
  DoorState.ProgramName = door.name;
  DoorState.ProgramVersion = door.version;
}

void TakeCommandLineChoices(StartUp& start) {
  TakeSessionOptions(start.options, platform::TheSystem().DefaultWatchDirectory(), start.choices);
}

// BBSDEV.DRP and DOOR32.SYS are read before the line is opened, since they
// may name the line.
void ReadDropFilesNamingTheLine(StartUp& start) {
  if (!start.dropArgument) return;
  start.place = PlaceOfDropPath(*start.dropArgument);
  start.drop = ReadLineDropFiles(start.door.dropFiles, start.place,
                                 platform::EnvironmentValue(kBbsdevVariable));
}

void OpenCallersLine(StartUp& start) {
  TakeDropLine(start.drop, start.options.session.line, start.options.lineGiven,
               start.options.charsetGiven);
  platform::TheSystem().StartSession(start.options.session);
}

// A door's own configuration may ask the sysop for Enter, so the screen goes
// up before it wherever the command line alone says where the screen is.
bool ScreenComesBeforeConfiguration(const StartUp& start) {
  const DoorChoices& c = start.choices;
  return start.door.readConfiguration && (!c.Screen.localDevice.empty() || c.SpeedOverride == 0);
}

void StartSysopScreen(const StartUp& start, bool remoteSession) {
  if (!platform::TheSystem().StartLocalScreen(remoteSession, start.choices.Screen)) {
    platform::EndProcess(1);
  }
}

void RequireDropPath(const StartUp& start) {
  if (start.dropArgument) return;
  FailStartUp("You must specify a Drop Path", 1,
              "the BBS must pass the node's drop path, as in: " + std::string(start.door.command) +
                  " /srv/bbs/node1");
}

void ReadTheOtherDropFiles(StartUp& start) {
  if (!start.drop.Done()) {
    const std::string directory = start.door.dropDirectory
                                      ? start.door.dropDirectory(start.place.argument)
                                      : start.place.directory;
    ReadOtherDropFiles(start.door.dropFiles, start.place, directory, start.options.node,
                       start.drop);
  }
  if (!start.drop.failure.empty()) FailStartUp(start.drop.failure, 1, start.drop.hint);
}

void TakeTheDropFile(StartUp& start) {
  TakeDropFiles(start.drop, start.choices);
  DoorState.DoorError = kDoorOk;
  // Several Linux BBSes write speed 0 (a local session) for a caller on a socket.
  if (start.choices.SpeedOverride) DoorState.BaudRate = *start.choices.SpeedOverride;
}

}  // namespace

void RunDoorSession(const KitDoor& door, DoorOptions& options,
                    const std::optional<std::string>& dropArgument,
                    const std::vector<std::string>& arguments, DoorChoices& choices) {
  running = &door;
  StartUp start{door, options, dropArgument, choices, {}, {}};
  GiveDoorLayerItsDefaults(door);
  CallHook(door.prepare);
  TakeCommandLineChoices(start);
  ReadDropFilesNamingTheLine(start);
  OpenCallersLine(start);
  const bool screenFirst = ScreenComesBeforeConfiguration(start);
  // Whether --local's screen is remote does not matter.
  if (screenFirst) StartSysopScreen(start, choices.SpeedOverride != 0);
  CallHook(door.lineOpened);
  RequireDropPath(start);
  CallHook(door.readConfiguration);
  ReadTheOtherDropFiles(start);  // in the door's dropDirectory when it has one
  TakeTheDropFile(start);
  CallHook(door.dropFileRead);
  platform::SetLogCaller(DoorState.UserName.str());
  if (!screenFirst) StartSysopScreen(start, DoorState.BaudRate != 0);
  PublishSession(choices);
  UseSysopKeys(door.sysopKeys);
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
  std::string files = AcceptedDropFiles(door.dropFiles);
  if ((door.dropFiles & kDorinfoNodeDef) != 0) {
    const std::string node = (door.dropFiles & kDorinfo1Def) != 0
                                 ? "DORINFOn.DEF (n the --node)"
                                 : "DORINFOn.DEF (n the --node, or 1)";
    files.replace(files.find("DORINFOn.DEF"), 12, node);
  }
  const std::string command(door.command);
  const bool bbsdev = (door.dropFiles & kBbsdevDrp) != 0;
  const std::string dropPath =
      Wrapped("DROPPATH is the directory that holds " + files +
              ", or one of those files (the first of them there is "
              "read" +
              (bbsdev ? ", BBSDEV.DRP first where BBSDEV_DRP names it" : "") +
              "); the drop file may name the caller's line.");
  return "Usage: " + command + " [OPTIONS] DROPPATH [ARGUMENTS]\n\n" + std::string(door.about) +
         dropPath + "\nOptions:\n" + std::string(door.options) + std::string(kDoorOptionsHelp) +
         "\nExit codes: 0 normal end (also time limit, inactivity, lost carrier);\n"
         "1 bad command line, no DROPPATH, no drop file, a line or a --log file that\n"
         "cannot be opened, or a local session without a terminal; 128 + the signal\n"
         "for SIGTERM (143) and SIGINT (130), and for SIGHUP (129) in a local session;\n"
         "otherwise the door's own code or a run-time error number.\n";
}

int RunKitDoor(int argc, char** argv, const KitDoor& door) {
  // Every message of the layers below speaks for this door.
  platform::SetProgramName(door.command);
  platform::GuardStandardDescriptors();
  platform::GuardHeap();
  kit_door = true;
  try {
    return Run(argc, argv, door);
  } catch (const std::bad_alloc&) {
    // An allocation that failed without asking the guard.
    platform::RunError(platform::kHeapOverflow);
  }
}
