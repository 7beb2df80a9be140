#include "door/door.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::uint8_t kBlankAttribute = 7;
constexpr std::uint8_t kTopBarLast = 10;
constexpr std::uint8_t kBottomBarLast = 25;

const char* const kMultitaskerTags[4] = {"    ", "  DV", "OS/2", " Win"};
const char* const kGraphicsTags[3] = {"Mono", "Ansi", "Avt0"};

void BlankRow(std::uint8_t row) {
  PutScreenText(1, row, Replicate(80, " "), kBlankAttribute);
}

void DrawInfoLine() {
  std::string text = " ";
  auto append = [&](std::string_view piece) {
    text += piece;
    if (text.size() > 80) text.resize(80);
  };
  if (!DoorState.ProgramName.empty()) append(DoorState.ProgramName);
  if (DoorState.ProgramVersion.str() != "0.00") {
    append(" v");
    append(DoorState.ProgramVersion);
  }
  if (!DoorState.ProgramAuthor.empty()) {
    append("  by ");
    append(DoorState.ProgramAuthor);
  }
  append("  ");
  append(DoorState.ProgramNote);
  PutScreenText(1, 24, PadRight(text, 80), DoorState.InfoLineColour);
}

void DrawBar(std::uint8_t row) {
  const DoorRecord& s = DoorState;
  PutScreenText(1, row, Replicate(80, " "), s.StatusBarColour);

  std::string alias = s.UserAlias.str().substr(0, 21) + "  ";
  if (UpperCase(s.UserAlias) == UpperCase(s.UserName)) alias.clear();
  if (!alias.empty()) PutScreenText(2, row, alias, s.UserAliasColour);
  PutScreenText(static_cast<std::uint8_t>(2 + alias.size()), row, s.UserName.str().substr(0, 21),
                s.UserNameColour);

  PutScreenText(61, row, "KP:      TL: ", s.StatusLabelColour);
  if (s.ShowNode) {
    std::string node = "Node" + IntToText(s.NodeNumber);
    PutScreenText(static_cast<std::uint8_t>(43 - node.size()), row, node, s.NodeColour);
  }
  if (s.Multitasker <= 3)
    PutScreenText(44, row, kMultitaskerTags[s.Multitasker], s.MultitaskerColour);
  if (s.GraphicsMode <= 2) PutScreenText(55, row, kGraphicsTags[s.GraphicsMode], s.GraphicsColour);
  std::string speed = s.BaudRate == 0 ? "Local" : IntToText(s.BaudRate);
  // A speed too wide for the bar would start left of column 1.
  int column = 54 - static_cast<int>(speed.size());
  if (column < 1) {
    speed.erase(0, static_cast<std::size_t>(1 - column));
    column = 1;
  }
  PutScreenText(static_cast<std::uint8_t>(column), row, speed, s.BaudColour);
}

}  // namespace

void DrawStatusLine() {
  page::TextPage& page = platform::Page();
  int column = page.WhereX();
  int row = page.WhereY();
  const int status = DoorState.StatusRow;

  if (status == 0) {
    page.SetWindow(1, 25);
  } else if (status <= kTopBarLast) {
    page.SetWindow(status + 2, 25);
  } else if (status <= kBottomBarLast) {
    const int last = status - DoorState.StatusLines - 1;
    if (row > last) {
      // Move the text on screen up out of the bar's way.
      for (int i = 0; i < DoorState.StatusLines; ++i) page.Write(0x0A);
      page.WriteLine();
      row -= DoorState.StatusLines + 1;
    }
    page.SetWindow(1, last);
  }
  page.GotoXY(column, row);

  if (DoorState.StatusRowShown != DoorState.StatusRow) {
    if (DoorState.StatusRowShown != 0 && DoorState.StatusRowShown <= kBottomBarLast) {
      BlankRow(DoorState.StatusRowShown);
    }
    DoorState.StatusRowShown = DoorState.StatusRow;
  }
  // Rows below the screen are accepted but never drawn.
  if (status == 0 || status > kBottomBarLast) return;
  if (DoorState.ShowInfoLine && status == 25) DrawInfoLine();
  DrawBar(DoorState.StatusRow);
}

void PutScreenText(std::uint8_t column, std::uint8_t row, std::string_view text,
                   std::uint8_t attribute) {
  if (column == 0 || row == 0) return;
  platform::Page().PutText(column, row, text, attribute);
}
