#include "program/session.h"

#include <optional>
#include <string>
#include <string_view>

#include "codepage/cp437.h"
#include "door/door.h"
#include "kit/door_session.h"
#include "platform/files.h"
#include "platform/local_screen.h"
#include "platform/platform.h"
#include "platform/system_log.h"
#include "program/command_line.h"
#include "program/session_choices.h"
#include "program/two_screens.h"
#include "settings/code_text.h"
#include "settings/config.h"
#include "watch/watch_server.h"

namespace {

// Shows the banner of a start-up failure on the sysop's screen only and ends.
// The hint says what was looked for and what to do; it goes to the log with
// the message, and below the screen at the end.
[[noreturn]] void FailWith(std::string_view message, int exitCode, const std::string& hint) {
  LocalCodeWriteLn("");
  LocalCodeWriteLn(platform::Cp437("`%■ `3") + DoorState.ProgramName.str() + " Version `!" +
                   DoorState.ProgramVersion.str());
  LocalCodeWriteLn(platform::Cp437("`%■ `3") + std::string(message));
  platform::ShowForSysop(platform::Cp437("■ ") + DoorState.ProgramName.str() + " Version " +
                         DoorState.ProgramVersion.str());
  platform::ShowForSysop(platform::Cp437("■ ") + StripCodes(message));
  platform::LogForSysop(platform::Cp437ToUtf8(StripCodes(message)) + " -- " + hint + "; exit " +
                            std::to_string(exitCode),
                        platform::LogLevel::kError);
  platform::HintAtExit("brinvale: " + hint);
  platform::EndProcess(exitCode);
}

// What a missing caller log needs, when the configured BBS path is to blame.
std::string CallerLogHint(const std::string& bbsPath) {
  std::string hint = platform::WhyNotOpened(bbsPath + "lastcall.bbs", true);
  if (!bbsPath.empty() && !bbsPath.ends_with('\\') && !bbsPath.ends_with('/')) {
    hint += "; BbsPath '" + bbsPath +
            "' needs a trailing backslash (brinvale-config set BbsPath='" + bbsPath + "\\')";
  }
  return hint;
}

}  // namespace

void TakeDropPath(const char* argument) {
  DropPath = argument ? argument : "";
  if (DropPath.size() > 255) DropPath.resize(255);
  if (!DropPath.ends_with('\\')) DropPath += '\\';
  if (UpperText(ExtractWord(DropPath, ':', 1)) == "/D") DropPath = ExtractWord(DropPath, ':', 3);
}

void RunSession(const CommandLine& line, World world) {
  // On fakes only a directory the command line names is published in; the
  // default one belongs to the sysop's real doors.
  TakeSessionOptions(
      line, world == World::kReal ? platform::DefaultWatchDirectory() : std::string(), Choices);
  // A report's standard output is its document, and it waits for no one; a
  // run on fakes must leave the terminal of the process it runs in alone.
  const bool screenWanted = world == World::kReal && Choices.ReportMode == ReportFormat::kNone;
  // When the command line already tells where the screen goes, it shows the
  // configuration's messages and takes their Enter before the drop file is read.
  if (screenWanted && (!Choices.Screen.localDevice.empty() || Choices.SpeedOverride == 0) &&
      !platform::StartLocalScreen(Choices.SpeedOverride != 0, Choices.Screen)) {
    platform::EndProcess(1);
  }
  const std::optional<std::string>& dropArgument = line.dropArgument;

  DoorDefaults();
  DoorRecord& s = DoorState;
  s.BaudColour = 0x3B;
  s.MultitaskerColour = 0x3B;
  s.StatusBarColour = 0x33;
  s.GraphicsColour = 0x3F;
  s.UserNameColour = 0x3F;
  s.TimeLeftColour = 0x3F;
  s.IdleColour = 0x3F;
  s.StatusLabelColour = 0x3B;
  s.ProgramName = "Brinvale";
  s.ProgramVersion = "1.10";

  // The drop path is one argument, taken whole: a Linux path may hold blanks.
  TakeDropPath(dropArgument ? dropArgument->c_str() : nullptr);
  if (std::string note = IgnoredDriveNote(line); !note.empty()) {
    platform::LogForSysop(note, platform::LogLevel::kWarning);
    platform::HintAtExit("brinvale: " + note);
  }
  if (!dropArgument) {
    FailWith("You must specify a Drop Path", 1,
             "the BBS must pass the node's drop path, as in: brinvale /srv/bbs/node1");
  }

  ReadConfig();
  if (DropPath == "\\" || DropPath.empty()) DropPath = ConfigRecord.BbsPath.str();

  ReadDropFile(DropPath);
  // Several Linux BBSes write speed 0 (a local session) for a caller on a socket.
  if (Choices.SpeedOverride && s.DoorError != kDropFileNotOpened) {
    s.BaudRate = *Choices.SpeedOverride;
  }
  s.GraphicsMode = kAnsi;
  s.KeepLocalColour = false;
  if (s.DoorError == kDropFileNotOpened) {
    FailWith("Cannot Find DORINFO1`7.`3DEF", 1,
             platform::WhyNotOpened(DropPath + "DORINFO1.DEF", false));
  }
  platform::SetLogCaller(s.UserName.str());

  if (screenWanted && !platform::StartLocalScreen(s.BaudRate != 0, Choices.Screen)) {
    platform::EndProcess(1);
  }
  // A report is no session: it leaves no socket for watchers either.
  if (Choices.ReportMode == ReportFormat::kNone) PublishSession(Choices);
  OpenDoor(25);
  if (!FileExists(DropPath + "exitinfo.bbs")) {
    FailWith("Cannot Find EXITINFO`7.`3BBS", 2,
             platform::WhyNotOpened(DropPath + "exitinfo.bbs", true));
  }
  if (!FileExists(ConfigRecord.BbsPath.str() + "lastcall.bbs")) {
    FailWith("Cannot Find " + ConfigRecord.BbsPath.str() + "LASTCALL`7.`3BBS", 3,
             CallerLogHint(ConfigRecord.BbsPath.str()));
  }
  BuildColourCodes();
  RunReports();
}
