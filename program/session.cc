#include "program/session.h"

#include <string>
#include <string_view>
#include <vector>

#include "codepage/cp437.h"
#include "door/door.h"
#include "kit/door_start.h"
#include "kit/kit.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"
#include "platform/world/world.h"
#include "program/command_line.h"
#include "program/session_choices.h"
#include "program/two_screens.h"
#include "settings/config.h"
#include "settings/paths.h"

namespace {

void SetStatusColours() {
  DoorRecord& s = DoorState;
  s.BaudColour = 0x3B;
  s.MultitaskerColour = 0x3B;
  s.StatusBarColour = 0x33;
  s.GraphicsColour = 0x3F;
  s.UserNameColour = 0x3F;
  s.TimeLeftColour = 0x3F;
  s.IdleColour = 0x3F;
  s.StatusLabelColour = 0x3B;
}

// Said once the log is open: the switch form drops a drive letter that the
// command line maps.
std::string ignored_drive_note;

void NoteIgnoredDrive() {
  if (ignored_drive_note.empty()) return;
  platform::LogForSysop(ignored_drive_note, platform::LogLevel::kWarning);
  platform::HintAtExit("brinvale: " + ignored_drive_note);
}

// The message on the sysop's screen, and what was found and what to do in the
// log and below the screen at the end.
void AskForEnter(std::string_view message, const std::string& detail, platform::LogLevel level) {
  page::TextPage& page = platform::Page();
  page.WriteLine(message);
  page.WriteLine("Press Enter");
  platform::ShowForSysop(message);
  platform::LogForSysop(std::string(message) + " -- " + detail, level);
  platform::HintAtExit(platform::MessagePrefix() + detail);
  platform::TheKeyboard().ReadLine();
}

// The drop path's own forms, whose bare backslash stands for the configured
// BBS path.
std::string DropDirectory(const std::string& argument) {
  // The drop path is one argument, taken whole: a Linux path may hold blanks.
  TakeDropPath(argument.c_str());
  if (DropPath == "\\" || DropPath.empty()) DropPath = ConfigRecord.BbsPath.str();
  return DropPath;
}

void ForceAnsi() {
  DoorState.GraphicsMode = kAnsi;
  DoorState.KeepLocalColour = false;
}

// The banner on the sysop's page in colour: the bullet white, the text cyan,
// the version light cyan and the full stop of a file name light grey.
void ShowBanner(std::string_view message) {
  std::string coded(message);
  if (coded.starts_with("Cannot Find ")) {
    if (std::size_t stop = coded.rfind('.'); stop != std::string::npos) {
      coded.replace(stop, 1, "`7.`3");
    }
  }
  LocalCodeWriteLn("");
  LocalCodeWriteLn(codepage::Cp437("`%■ `3") + DoorState.ProgramName.str() + " Version `!" +
                   DoorState.ProgramVersion.str());
  LocalCodeWriteLn(codepage::Cp437("`%■ `3") + coded);
}

// What a missing caller log needs, when the configured BBS path is to blame.
std::string CallerLogHint(const std::string& bbsPath) {
  const std::string name = bbsPath + "lastcall.bbs";
  std::string hint = platform::WhyNotOpened(name, true);
  // A log that is not there at all is most often looked for in the wrong
  // place, which the configuration names, not the BBS.
  if (!platform::FindFile(name)) {
    hint += bbsPath.empty() ? "; BRINVALE.CFG's BbsPath is empty, which is the door's directory"
                            : "; that is where BRINVALE.CFG's BbsPath '" + bbsPath + "' points";
    hint += " (brinvale-config show shows it)";
  }
  if (!bbsPath.empty() && !bbsPath.ends_with('\\') && !bbsPath.ends_with('/')) {
    hint += "; BbsPath '" + bbsPath +
            "' needs a trailing backslash (brinvale-config set BbsPath='" + bbsPath + "\\')";
  }
  return hint;
}

// Once the door is open: the two files the screens report on, then the screens.
void CheckFilesAndShowScreens(const std::vector<std::string>&) {
  if (!FileExists(DropPath + "exitinfo.bbs")) {
    FailStartUp("Cannot Find EXITINFO.BBS", 2,
                platform::WhyNotOpened(DropPath + "exitinfo.bbs", true));
  }
  const std::string bbsPath = ConfigRecord.BbsPath.str();
  if (!FileExists(bbsPath + "lastcall.bbs")) {
    FailStartUp("Cannot Find " + bbsPath + "LASTCALL.BBS", 3, CallerLogHint(bbsPath));
  }
  BuildColourCodes();
  ShowTwoScreens();
}

}  // namespace

void ReadConfig() {
  const ConfigReading read = ReadConfigRecord();
  if (read.found == ConfigFound::kMissing) {
    // A file that is there but read-only is the sysop's to open up: init
    // would refuse to replace it.
    const bool there = platform::FindFile(kConfigFileName).has_value();
    AskForEnter("Cannot Find BRINVALE.CFG. Run The Config Program.",
                platform::WhyNotOpened(kConfigFileName, true) +
                    (there ? "" : "; brinvale-config init makes one"),
                platform::LogLevel::kError);
    platform::EndProcess(1);
  }
  if (read.found == ConfigFound::kShort) {
    std::string name = platform::FindFile(kConfigFileName).value_or(std::string(kConfigFileName));
    std::string found = read.bytes < 0
                            ? name + " could not be read"
                            : name + " is " + std::to_string(read.bytes) + " bytes, expected " +
                                  std::to_string(kConfigRecordSize);
    AskForEnter("Incorrect Config File version.  Run The Config Program",
                // init keeps a file that is there; --force is what replaces it.
                found +
                    "; brinvale-config init --force writes a whole one (brinvale-config "
                    "show tells what this one holds)",
                platform::LogLevel::kWarning);
  }
}

const KitDoor& BrinvaleDoor() {
  static const KitDoor door = [] {
    KitDoor d;
    d.name = "Brinvale";
    d.command = "brinvale";
    // Brinvale and its kit are released together, under one version.
    d.version = kKitVersion;
    d.dropFiles = kDorinfo1Def;
    d.prepare = &SetStatusColours;
    d.lineOpened = &NoteIgnoredDrive;
    d.readConfiguration = &ReadConfig;
    d.dropDirectory = &DropDirectory;
    d.dropFileRead = &ForceAnsi;
    d.banner = &ShowBanner;
    d.body = &CheckFilesAndShowScreens;
    // Every key of the sysop's is the door's, as Brinvale has always read them.
    d.sysopKeys = kNoSysopKeys;
    return d;
  }();
  return door;
}

void TakeDropPath(const char* argument) {
  DropPath = argument ? argument : "";
  if (DropPath.size() > 255) DropPath.resize(255);
  if (!DropPath.ends_with('\\')) DropPath += '\\';
  if (UpperCase(ExtractWord(DropPath, ':', 1)) == "/D") DropPath = ExtractWord(DropPath, ':', 3);
}

void RunSession(CommandLine& line) {
  ignored_drive_note = IgnoredDriveNote(line);
  RunDoorSession(BrinvaleDoor(), line, line.dropArgument, {}, Choices);
}
