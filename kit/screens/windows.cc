#include "kit/screens/windows.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kit/screens/screen_area.h"
#include "platform/seam/seam.h"

namespace {

// Code page 437's box drawing: corners top-left, top-right, bottom-left,
// bottom-right, then the across and the down lines.
struct FrameGlyphs {
  char topLeft, topRight, bottomLeft, bottomRight, across, down;
};
constexpr FrameGlyphs kSingle = {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr FrameGlyphs kDouble = {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

// Where a window stands once fitted to the screen.
struct Placed {
  int column = 1;
  int row = 1;
  int width = 2;
  int height = 2;
};

Placed Fitted(int column, int row, int width, int height) {
  const int lastColumn = kit_area::LastColumn();
  const int lastRow = kit_area::LastRow();
  Placed placed;
  placed.width = std::min(width, lastColumn);
  placed.height = std::min(height, lastRow);
  placed.column = std::clamp(column, 1, lastColumn - placed.width + 1);
  placed.row = std::clamp(row, 1, lastRow - placed.height + 1);
  return placed;
}

void Goto(int column, int row) {
  DoorGotoXY(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

// The frame and a cleared inside.
void DrawFrame(const Placed& at, const DoorWindowFrame& frame) {
  const FrameGlyphs& g = frame.lines == kDoorDoubleLine ? kDouble : kSingle;
  const auto across = static_cast<std::size_t>(at.width - 2);
  std::string title;
  if (!frame.title.empty() && across >= 3) {
    title = " " + std::string(frame.title.substr(0, across - 2)) + " ";
  }
  const std::size_t left = (across - title.size()) / 2;
  Goto(at.column, at.row);
  DoorSetColour(frame.frameColour);
  DoorWrite(std::string(1, g.topLeft) + std::string(left, g.across));
  if (!title.empty()) {
    DoorSetColour(frame.titleColour);
    DoorWrite(title);
    DoorSetColour(frame.frameColour);
  }
  DoorWrite(std::string(across - left - title.size(), g.across) + g.topRight);
  for (int row = at.row + 1; row < at.row + at.height - 1; ++row) {
    Goto(at.column, row);
    DoorWrite(std::string(1, g.down));
    DoorSetColour(frame.insideColour);
    DoorWrite(std::string(across, ' '));
    DoorSetColour(frame.frameColour);
    DoorWrite(std::string(1, g.down));
  }
  Goto(at.column, at.row + at.height - 1);
  DoorWrite(std::string(1, g.bottomLeft) + std::string(across, g.across) + g.bottomRight);
}

// What a window covers, as the page held it, and the cursor and colour from
// before it opened.
struct Covered {
  Placed at;
  std::vector<page::TextPage::Cell> cells;
  int cursorColumn = 1;
  int cursorRow = 1;
  std::uint8_t attribute = 7;
};

std::vector<Covered>& Stack() {
  static std::vector<Covered> stack;
  return stack;
}

Covered Save(const Placed& at) {
  const page::TextPage& page = platform::Page();
  Covered covered;
  covered.at = at;
  covered.cursorColumn = page.WhereX();
  covered.cursorRow = page.WhereY();
  covered.attribute = page.Attribute();
  const int top = page.WindowTop() - 1;
  for (int row = at.row; row < at.row + at.height; ++row) {
    for (int column = at.column; column < at.column + at.width; ++column) {
      covered.cells.push_back(page.At(column, top + row));
    }
  }
  return covered;
}

// Writes the covered cells back to both screens, one run per colour.
void Restore(const Covered& covered) {
  const Placed& at = covered.at;
  const bool colours = DoorState.GraphicsMode != kPlainText;
  std::size_t cell = 0;
  std::uint8_t current = platform::Page().Attribute();
  bool colourKnown = false;
  for (int row = at.row; row < at.row + at.height; ++row) {
    Goto(at.column, row);
    std::string run;
    for (int column = 0; column < at.width; ++column, ++cell) {
      const page::TextPage::Cell& c = covered.cells[cell];
      if (colours && (!colourKnown || c.attribute != current)) {
        DoorWrite(run);
        run.clear();
        current = c.attribute;
        colourKnown = true;
        DoorSetColour(current);
      }
      // A control byte would act on the caller's terminal rather than show.
      run.push_back(c.character < 0x20 ? ' ' : static_cast<char>(c.character));
    }
    DoorWrite(run);
  }
  Goto(covered.cursorColumn, covered.cursorRow);
  DoorSetColour(covered.attribute);
}

// What a waiting window draws again once the key loop has written a note
// into the caller's screen: its frame, and the message box its text. The
// door's own hook runs first; the pop-up's menu then draws its rows.
class FrameAfterNotes {
 public:
  FrameAfterNotes(const Placed& at, const DoorWindowFrame& frame, std::string_view text)
      : at_(at), frame_(frame), text_(text), before_(DoorState.OnNoteShown), outer_(current) {
    current = this;
    DoorState.OnNoteShown = &DrawAgain;
  }
  ~FrameAfterNotes() {
    DoorState.OnNoteShown = before_;
    current = outer_;
  }
  FrameAfterNotes(const FrameAfterNotes&) = delete;
  FrameAfterNotes& operator=(const FrameAfterNotes&) = delete;

  void Draw() const;

 private:
  static void DrawAgain() {
    const FrameAfterNotes* shown = current;
    if (shown == nullptr) return;
    if (shown->before_ != &DrawAgain) shown->before_();
    shown->Draw();
  }

  static inline FrameAfterNotes* current = nullptr;
  Placed at_;
  const DoorWindowFrame& frame_;
  std::string_view text_;
  EventHook before_;
  FrameAfterNotes* outer_;
};

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

void FrameAfterNotes::Draw() const {
  DrawFrame(at_, frame_);
  const std::vector<std::string_view> lines = Lines(text_);
  const auto room = static_cast<std::size_t>(std::max(at_.width - 4, 0));
  DoorSetColour(frame_.insideColour);
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < at_.height - 2; ++i) {
    Goto(at_.column + 2, at_.row + 1 + static_cast<int>(i));
    DoorWrite(lines[i].substr(0, room));
  }
}

// Fits the window to the screen and keeps what it will cover.
Placed Place(const DoorWindowFrame& frame, int width, int height) {
  const Placed at = Fitted(frame.column, frame.row, width, height);
  Stack().push_back(Save(at));
  return at;
}

// The frame's width, at least what the title needs, for contents this wide.
int FrameWidth(const DoorWindowFrame& frame, std::size_t inside) {
  if (frame.width != 0) return frame.width;
  return static_cast<int>(std::max(inside, frame.title.size() + 2) + 2);
}

}  // namespace

DoorWindowInside DoorOpenWindow(const DoorWindowFrame& frame) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return {};
  if (DoorState.GraphicsMode == kPlainText) {
    DoorState.DoorError = kNeedsAnsiOrAvatar;
    return {};
  }
  if (frame.width < 2 || frame.height < 2) return {};
  const Placed at = Place(frame, frame.width, frame.height);
  DrawFrame(at, frame);
  DoorWindowInside inside;
  inside.open = true;
  inside.column = static_cast<std::uint8_t>(at.column + 1);
  inside.row = static_cast<std::uint8_t>(at.row + 1);
  inside.width = static_cast<std::uint8_t>(at.width - 2);
  inside.height = static_cast<std::uint8_t>(at.height - 2);
  Goto(inside.column, inside.row);
  DoorSetColour(frame.insideColour);
  return inside;
}

bool DoorCloseWindow() {
  if (Stack().empty()) return false;
  const Covered covered = std::move(Stack().back());
  Stack().pop_back();
  DoorCheck();
  if (DoorState.DoorError == kDoorOk) Restore(covered);
  return true;
}

std::size_t DoorWindowsOpen() {
  return Stack().size();
}

int DoorPopUpMenu(const DoorWindowFrame& frame, const DoorLightbar& menu) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk || menu.choices.empty()) return kDoorNoChoice;
  if (DoorState.GraphicsMode == kPlainText) {
    if (!frame.title.empty()) DoorWriteLn(frame.title);
    return DoorLightbarMenu(menu);
  }
  std::size_t longest = 1;
  for (const DoorChoice& choice : menu.choices) longest = std::max(longest, choice.text.size());
  const std::size_t inside = menu.width != 0 ? menu.width : longest;
  const std::size_t rows = menu.rows != 0 ? menu.rows : menu.choices.size();
  const int height = frame.height != 0 ? frame.height : static_cast<int>(rows) + 2;
  const Placed at = Place(frame, FrameWidth(frame, inside), height);
  DrawFrame(at, frame);
  DoorLightbar inWindow = menu;
  inWindow.column = static_cast<std::uint8_t>(at.column + 1);
  inWindow.row = static_cast<std::uint8_t>(at.row + 1);
  inWindow.width = static_cast<std::uint8_t>(at.width - 2);
  inWindow.rows = static_cast<std::uint8_t>(at.height - 2);
  int chosen = kDoorNoChoice;
  {
    const FrameAfterNotes redrawn(at, frame, {});
    chosen = DoorLightbarMenu(inWindow);
  }
  DoorCloseWindow();
  return chosen;
}

DoorKey DoorMessageBox(const DoorWindowFrame& frame, std::string_view text) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return {};
  const std::vector<std::string_view> lines = Lines(text);
  if (DoorState.GraphicsMode == kPlainText) {
    if (!frame.title.empty()) DoorWriteLn(frame.title);
    for (std::string_view line : lines) DoorWriteLn(line);
    return DoorReadKey();
  }
  std::size_t longest = 0;
  for (std::string_view line : lines) longest = std::max(longest, line.size());
  const int height = frame.height != 0 ? frame.height : static_cast<int>(lines.size()) + 2;
  const Placed at = Place(frame, FrameWidth(frame, longest + 2), height);
  DoorKey key;
  {
    const FrameAfterNotes redrawn(at, frame, text);
    redrawn.Draw();
    Goto(at.column + 1, at.row + at.height - 1);
    key = DoorReadKey();
  }
  DoorCloseWindow();
  return key;
}
