#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "codepage/cp437.h"
#include "door/door.h"
#include "door/door_text.h"
#include "platform/seam/seam.h"
#include "reports/call_figures.h"
#include "reports/screens.h"
#include "settings/config.h"

CallerLog LastCallLog;
// Place of the next line on the page, counted from 1: after 18 lines it is 19, and the next line
// breaks the page first.
std::int32_t PageLines = 1;
// Number the next line will take; after three listed calls it is 4, which the caller on line gets.
std::int32_t CallerNumber = 1;
// Raised in WriteTimes as a line is drawn, so drawing the same line twice would count its new user
// twice.
std::int32_t NewUserCount = 0;
std::string TitleLine;

namespace {

constexpr std::int32_t kLinesPerPage = 18;
constexpr std::size_t kCityShown = 16;
constexpr std::size_t kTitleWidth = 34;

// The values index both ColourCodes and screen_attributes, so their order must stay that of
// ConfigColours.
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

// The configured colours as attributes, taken once per screen: the
// configuration does not change while the list is written.
std::array<std::uint8_t, kConfigColourCount> screen_attributes{};

void TakeAttributes() {
  const auto colours = ConfigColours(ConfigRecord);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    screen_attributes[k] = static_cast<std::uint8_t>(colours[k] & 0xFF);
  }
}

void SetColour(ConfigColour colour) {
  DoorSetColour(screen_attributes[colour]);
}

// Writes a caller's text as ShownText shows it, without building a string.
void WriteShown(std::string_view callerText) {
  while (!callerText.empty()) {
    const ShownBytes shown(callerText);
    DoorWrite(shown.View());
    callerText.remove_prefix(shown.size());
  }
}

void WriteListedName(std::string_view name, std::string_view handle) {
  switch (ConfigRecord.ShowHandles) {
    case 'Y':
      WriteShown(handle);
      break;
    case 'N':
      WriteShown(name);
      break;
    default:
      DoorWrite("");  // the guard still runs, as for an empty name
      break;
  }
}

void WriteNumber(std::int32_t value) {
  // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of room.
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  DoorWrite(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Writes "NEW!" for a first call, counting the new user, else the count.
void WriteTimes(std::int32_t calls) {
  if (!IsNewUser(calls)) {
    WriteNumber(calls);
    return;
  }
  ++NewUserCount;
  DoorWrite("NEW!");
}

// Code page 437 has one byte per character, so the size of a converted text is also its width in
// columns.
std::string Box(std::string_view utf8) {
  return codepage::Cp437(utf8);
}

std::string ColumnHeader() {
  return Box("  N°   Caller               Location           Times      LogOn   LogOff  ");
}

// Made once per screen, as the frame is.
std::string column_header;

void WriteColumnHeader() {
  // The frame has already moved the cursor further down; this goes back up to row 4, starting at
  // column 2 to spare the left edge, and the list follows below.
  DoorGotoXY(2, 4);
  SetColour(kText);
  DoorWriteLn(column_header, 1);
}

// The frame's texts with their colour codes, as the writers take them.
struct HeaderTexts {
  std::string top;
  std::string topMiddle;
  std::string blank;
  std::string blankEnd;
  std::vector<std::string> edges;
};

HeaderTexts BuildHeader() {
  HeaderTexts h;
  // With a four-character version the top row is 24 + 4 columns here, 16 in topMiddle and 34 of
  // title: 78, the same as the blank row's 1 + 54 + 22 + 1.
  h.top = Code(kBorder) + Box("┌─") + Code(kAccent) + "[" + Code(kVersion) + "Brinvale Version " +
          DoorState.ProgramVersion.str() + Code(kAccent) + Box("]─┼─");
  h.topMiddle = Code(kBorder) + Box("────") + Code(kAccent) + Box("──") + Code(kBorder) +
                Box("───") + Code(kAccent) + Box("──┼───") + Code(kBorder) + Box("─");
  h.blank = Code(kBorder) + Box("│") + std::string(54, ' ');
  h.blankEnd = std::string(22, ' ') + Code(kBorder) + Box("·");
  struct Edge {
    const char* character;
    ConfigColour colour;
  };
  const Edge edges[] = {{"│", kAccent}, {"│", kAccent}, {"│", kBorder},
                        {"│", kAccent}, {"▓", kAccent}, {"▒", kAccent},
                        {"░", kAccent}, {"░", kAccent}, {"·", kAccent}};
  for (const Edge& edge : edges) h.edges.push_back(Code(edge.colour) + Box(edge.character));
  return h;
}

void WriteHeader(const HeaderTexts& h) {
  DoorWriteLn("", 1);
  CodeWrite(h.top);
  CodeWrite(h.topMiddle);
  CodeWriteLn(TitleLine);
  CodeWrite(h.blank);
  CodeWriteLn(h.blankEnd);
  for (const std::string& edge : h.edges) CodeWriteLn(edge);
}

// Built once per screen: every page draws the same frame.
HeaderTexts page_header;

// The page as the frame left it, when the door sent nothing to a caller, and
// the page it was drawn on: a page that starts alike then gets the same frame
// copied, the sysop's screen and watchers seeing the very cells drawing makes.
// A report draws tens of thousands of pages and the frame is most of each.
struct FramedPage {
  bool kept = false;
  std::uint8_t attributeBefore = 0;
  int top = 0, bottom = 0;
  std::uint8_t graphicsMode = 0;
  page::TextPage page;
};
FramedPage framed_page;

bool FrameMayBeCopied() {
  const DoorRecord& s = DoorState;
  return s.LocalOutput && !(s.RemoteOutput && s.BaudRate != 0) &&
         (s.GraphicsMode == kAnsi || s.GraphicsMode == kAvatar);
}

bool StartsAsFramed(const page::TextPage& page) {
  return framed_page.kept && framed_page.attributeBefore == page.Attribute() &&
         framed_page.top == page.WindowTop() && framed_page.bottom == page.WindowBottom() &&
         framed_page.graphicsMode == DoorState.GraphicsMode;
}

void StartPage() {
  page::TextPage& page = platform::Page();
  const bool copyable = FrameMayBeCopied();
  if (copyable && StartsAsFramed(page)) {
    DoorCheck();
    if (DoorState.DoorError == kDoorOk) {
      page.CopyWindowOf(framed_page.page);
      // The colour the frame ends in, as the door remembers it.
      SetColour(kText);
      return;
    }
  }
  const std::uint8_t attributeBefore = page.Attribute();
  const int bellsBefore = page.Bells();
  DoorClearScreen();
  WriteHeader(page_header);
  WriteColumnHeader();
  // A bell in the title rings on every page, so that frame is drawn each time.
  if (copyable && DoorState.DoorError == kDoorOk && page.Bells() == bellsBefore) {
    framed_page = {
        true, attributeBefore, page.WindowTop(), page.WindowBottom(), DoorState.GraphicsMode, page};
  }
}

void BreakPageIfDue() {
  if (PageLines < kLinesPerPage + 1) return;
  SetColour(kText);
  DoorWrite(kPausePrompt);
  DoorGetKey();
  PageLines = 1;
  StartPage();
}

std::uint8_t CurrentRow() {
  return static_cast<std::uint8_t>(platform::Page().WhereY());
}

// A call's row made off the page, for when the page is all the door writes
// to: a report draws a row per call, and a door call per coloured piece cost
// it more than the rest of the row's way into the document.
class RowCells {
 public:
  using Cell = page::TextPage::Cell;

  RowCells(const page::TextPage& page, int row) {
    std::memcpy(cells_, &page.At(1, row), sizeof cells_);
  }
  void Goto(int column) { column_ = static_cast<std::size_t>(column); }
  void Colour(ConfigColour colour) { attribute_ = screen_attributes[colour]; }
  // A piece that reaches the right edge wraps, and at the window's foot
  // scrolls it: only the door's own output does that as a caller sees it.
  void Put(std::string_view bytes) {
    Cell* cell = Room(bytes.size());
    if (cell == nullptr) return;
    const std::uint8_t attribute = attribute_;  // a cell's store may alias it
    for (const char c : bytes) *cell++ = Cell{static_cast<std::uint8_t>(c), attribute};
  }
  // As WriteShown shows a caller's text, its bytes mended on the way in.
  void PutShown(std::string_view callerText) {
    Cell* cell = Room(callerText.size());
    if (cell == nullptr) return;
    const std::uint8_t attribute = attribute_;
    for (const char c : callerText) {
      const auto byte = static_cast<std::uint8_t>(c);
      *cell++ = Cell{byte < 0x20 || byte == 0x7F ? std::uint8_t{'?'} : byte, attribute};
    }
  }
  void PutNumber(std::int32_t value) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  bool Fits() const { return fits_; }
  const Cell (&Cells() const)[page::TextPage::kColumns] { return cells_; }

 private:
  // Where `size` cells from the cursor go, the cursor moved past them; none
  // when they would reach the right edge.
  Cell* Room(std::size_t size) {
    if (!fits_ || column_ + size > page::TextPage::kColumns) {
      fits_ = false;
      return nullptr;
    }
    Cell* const cell = cells_ + (column_ - 1);
    column_ += size;
    return cell;
  }

  Cell cells_[page::TextPage::kColumns];
  std::size_t column_ = 1;
  std::uint8_t attribute_ = 0;
  bool fits_ = true;
};

// The row as WriteCallLine's door calls leave the page and the door, or false
// with nothing changed where only those calls can draw it.
bool StoreCallLine(const LastCallView& call) {
  if (!FrameMayBeCopied()) return false;
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return false;
  page::TextPage& page = platform::Page();
  const int y = page.WhereY();
  const int row = page.WindowTop() + y - 1;
  RowCells cells(page, row);
  cells.Goto(4);
  cells.Colour(kNumber);
  cells.PutNumber(CallerNumber);
  cells.Goto(6);
  cells.Colour(kText);
  cells.Put("   ");
  cells.Colour(kName);
  if (ConfigRecord.ShowHandles == 'Y') cells.PutShown(call.Handle());
  if (ConfigRecord.ShowHandles == 'N') cells.PutShown(call.Name());
  cells.Goto(27);
  cells.Colour(kText);
  cells.Put("   ");
  cells.Colour(kLocation);
  cells.PutShown(call.City().substr(0, kCityShown));
  cells.Goto(46);
  cells.Colour(kText);
  cells.Put("   ");
  cells.Colour(kTimes);
  const bool newUser = IsNewUser(call.CallCount());
  if (newUser) {
    cells.Put("NEW!");
  } else {
    cells.PutNumber(call.CallCount());
  }
  cells.Goto(56);
  cells.Colour(kText);
  cells.Put("    ");
  cells.Colour(kLogOn);
  cells.PutShown(call.LogOnTime());
  cells.Colour(kText);
  cells.Put("   ");
  cells.Colour(kLogOff);
  cells.PutShown(call.LogOffTime());
  cells.Put("    ");
  if (!cells.Fits()) return false;
  if (newUser) ++NewUserCount;
  page.StoreRow(row, cells.Cells());
  // The door remembers the last colour set, and the line ends in it.
  SetColour(kLogOff);
  page.GotoXY(1, y);
  page.Write(std::uint8_t{0x0A});
  return true;
}

// Written straight from the record in the log's buffer: nothing is copied.
void WriteCallLine(const LastCallView& call) {
  if (StoreCallLine(call)) return;
  const std::uint8_t y = CurrentRow();
  DoorGotoXY(4, y);
  SetColour(kNumber);
  WriteNumber(CallerNumber);
  DoorGotoXY(6, y);
  SetColour(kText);
  DoorWrite("   ");
  SetColour(kName);
  WriteListedName(call.Name(), call.Handle());
  DoorGotoXY(27, y);
  SetColour(kText);
  DoorWrite("   ");
  SetColour(kLocation);
  WriteShown(call.City().substr(0, kCityShown));
  DoorGotoXY(46, y);
  SetColour(kText);
  DoorWrite("   ");
  SetColour(kTimes);
  WriteTimes(call.CallCount());
  DoorGotoXY(56, y);
  SetColour(kText);
  DoorWrite("    ");
  SetColour(kLogOn);
  WriteShown(call.LogOnTime());
  SetColour(kText);
  DoorWrite("   ");
  SetColour(kLogOff);
  WriteShown(call.LogOffTime());
  DoorWriteLn("    ", 1);
}

// The blanks that open each column keep the colour of the piece before them.
void WriteCurrentCallerLine(const UserRecord& user) {
  const std::uint8_t y = CurrentRow();
  DoorGotoXY(4, y);
  SetColour(kNumber);
  WriteNumber(CallerNumber);
  DoorGotoXY(6, y);
  DoorWrite("   ");
  SetColour(kName);
  WriteListedName(user.Name, user.Handle);
  DoorGotoXY(27, y);
  DoorWrite("   ");
  SetColour(kLocation);
  WriteShown(user.Location);
  DoorGotoXY(46, y);
  DoorWrite("   ");
  SetColour(kTimes);
  WriteTimes(user.CallCount);
  // Column 57 and three blanks reach column 60, where a logged call's time starts after column 56
  // and four blanks.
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

std::string BuildTitleLine() {
  std::string line = Box("───") + Code(kAccent) + "[" + Code(kTitle) +
                     ConfigRecord.HeaderTitle.str() + Code(kAccent) + Box("]─────") +
                     Code(kBorder) + Box("──") + Code(kAccent) + Box("─") + Code(kBorder) +
                     Box("─┐");
  while (StripCodes(line).size() < kTitleWidth) line = Box("─") + line;
  return line;
}

// Writes TitleLine as it stands, so that must be set beforehand.
void DrawHeader() {
  WriteHeader(BuildHeader());
}

void ShowCallers() {
  TakeAttributes();
  TitleLine = BuildTitleLine();
  page_header = BuildHeader();
  column_header = ColumnHeader();
  framed_page.kept = false;
  StartPage();
  LastCallView view;
  while (LastCallLog.Next(view)) {
    if (!IsListed(view)) continue;  // hidden calls take no number
    BreakPageIfDue();
    WriteCallLine(view);
    ++PageLines;
    ++CallerNumber;
  }
  LastCallLog.Close();

  UserRecord user = ReadExitInfo(DropPath + "exitinfo.bbs");
  BreakPageIfDue();
  WriteCurrentCallerLine(user);

  DoorGotoXY(3, CurrentRow());
  SetColour(kText);
  DoorWrite(kContinuePrompt);
  DoorGetKey();
}
