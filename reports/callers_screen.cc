#include "control/program.h"
#include "door/door.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "reports/call_figures.h"
#include "reports/screens.h"

CallerLog LastCallLog;
std::int32_t PageLines = 1;
std::int32_t CallerNumber = 1;
std::int32_t NewUserCount = 0;
std::string TitleLine;

namespace {

constexpr std::int32_t kLinesPerPage = 18;
constexpr std::size_t kCityShown = 16;
constexpr std::size_t kTitleWidth = 34;

enum ConfigColour {
  kBorder = 0,
  kAccent,
  kVersion,
  kTitle,
  kNumber,
  kName,
  kLocation,
  kTimes,
  kLogOn,
  kLogOff,
  kLabel,
  kValue,
  kText,
};

// The colour code that selects the k-th configured colour inside a text.
std::string Code(ConfigColour colour) {
  return "`" + ColourCodes[colour];
}

std::uint8_t Attribute(ConfigColour colour) {
  return static_cast<std::uint8_t>(ConfigColours(ConfigRecord)[colour] & 0xFF);
}

void SetColour(ConfigColour colour) {
  DoorSetColour(Attribute(colour));
}

std::string Box(std::string_view utf8) {
  return platform::Cp437(utf8);
}

void WriteColumnHeader() {
  DoorGotoXY(2, 4);
  SetColour(kText);
  DoorWriteLn(Box("  N°   Caller               Location           Times      LogOn   LogOff  "), 1);
}

void StartPage() {
  DoorClearScreen();
  DrawHeader();
  WriteColumnHeader();
}

void BreakPageIfDue() {
  if (PageLines < kLinesPerPage + 1) return;
  SetColour(kText);
  DoorWrite("PAUSE");
  DoorGetKey();
  PageLines = 1;
  StartPage();
}

std::uint8_t CurrentRow() {
  return static_cast<std::uint8_t>(platform::Page().WhereY());
}

std::string TimesText(std::int32_t calls) {
  if (!IsNewUser(calls)) return NumberText(calls);
  ++NewUserCount;
  return "NEW!";
}

void WriteCallLine(const LastCallRecord& call) {
  const std::uint8_t y = CurrentRow();
  DoorGotoXY(4, y);
  SetColour(kNumber);
  DoorWrite(NumberText(CallerNumber));
  DoorGotoXY(6, y);
  SetColour(kText);
  DoorWrite("   ");
  SetColour(kName);
  DoorWrite(ListedName(call.Name, call.Handle));
  DoorGotoXY(27, y);
  SetColour(kText);
  DoorWrite("   ");
  SetColour(kLocation);
  DoorWrite(ShownText(call.City.substr(0, kCityShown)));
  DoorGotoXY(46, y);
  SetColour(kText);
  DoorWrite("   ");
  SetColour(kTimes);
  DoorWrite(TimesText(call.CallCount));
  DoorGotoXY(56, y);
  SetColour(kText);
  DoorWrite("    ");
  SetColour(kLogOn);
  DoorWrite(ShownText(call.LogOnTime));
  SetColour(kText);
  DoorWrite("   ");
  SetColour(kLogOff);
  DoorWrite(ShownText(call.LogOffTime));
  DoorWriteLn("    ", 1);
}

// The blanks that open each column keep the colour of the piece before them.
void WriteCurrentCallerLine(const UserRecord& user) {
  const std::uint8_t y = CurrentRow();
  DoorGotoXY(4, y);
  SetColour(kNumber);
  DoorWrite(NumberText(CallerNumber));
  DoorGotoXY(6, y);
  DoorWrite("   ");
  SetColour(kName);
  DoorWrite(ListedName(user.Name, user.Handle));
  DoorGotoXY(27, y);
  DoorWrite("   ");
  SetColour(kLocation);
  DoorWrite(ShownText(user.Location));
  DoorGotoXY(46, y);
  DoorWrite("   ");
  SetColour(kTimes);
  DoorWrite(TimesText(user.CallCount));
  DoorGotoXY(57, y);
  DoorWrite("   ");
  SetColour(kLogOn);
  DoorWrite("USER  ");
  DoorWrite("  ");
  SetColour(kLogOff);
  DoorWrite("ONLINE");
  DoorWriteLn("  ", 1);
}

}  // namespace

std::string ShownText(std::string_view callerText) {
  std::string shown(callerText);
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

std::string BuildTitleLine() {
  std::string line = Box("───") + Code(kAccent) + "[" + Code(kTitle) +
                     ConfigRecord.HeaderTitle.str() + Code(kAccent) + Box("]─────") +
                     Code(kBorder) + Box("──") + Code(kAccent) + Box("─") + Code(kBorder) +
                     Box("─┐");
  while (StripCodes(line).size() < kTitleWidth) line = Box("─") + line;
  return line;
}

std::string CallerLogPath() {
  return ConfigRecord.BbsPath.str() + "lastcall.bbs";
}

void DrawHeader() {
  DoorWriteLn("", 1);
  CodeWrite(Code(kBorder) + Box("┌─") + Code(kAccent) + "[" + Code(kVersion) + "Brinvale Version " +
            DoorState.ProgramVersion.str() + Code(kAccent) + Box("]─┼─"));
  CodeWrite(Code(kBorder) + Box("────") + Code(kAccent) + Box("──") + Code(kBorder) + Box("───") +
            Code(kAccent) + Box("──┼───") + Code(kBorder) + Box("─"));
  CodeWriteLn(TitleLine);
  CodeWrite(Code(kBorder) + Box("│") + std::string(54, ' '));
  CodeWriteLn(std::string(22, ' ') + Code(kBorder) + Box("·"));
  struct Edge {
    const char* character;
    ConfigColour colour;
  };
  const Edge edges[] = {{"│", kAccent}, {"│", kAccent}, {"│", kBorder},
                        {"│", kAccent}, {"▓", kAccent}, {"▒", kAccent},
                        {"░", kAccent}, {"░", kAccent}, {"·", kAccent}};
  for (const Edge& edge : edges) CodeWriteLn(Code(edge.colour) + Box(edge.character));
}

void ShowCallers() {
  TitleLine = BuildTitleLine();
  StartPage();
  // One record whose strings keep their room, filled only for listed calls.
  LastCallRecord call;
  LastCallView view;
  while (LastCallLog.Next(view)) {
    if (!IsListed(view)) continue;  // hidden calls take no number
    view.DecodeInto(call);
    BreakPageIfDue();
    WriteCallLine(call);
    ++PageLines;
    ++CallerNumber;
  }
  LastCallLog.Close();

  UserRecord user = ReadExitInfo(DropPath + "exitinfo.bbs");
  BreakPageIfDue();
  WriteCurrentCallerLine(user);

  DoorGotoXY(3, CurrentRow());
  SetColour(kText);
  DoorWrite("Press Enter to Continue");
  DoorGetKey();
}
