/*
 * Lets the caller write a message of several lines and gives it back once saved. DoorEditMessage
 * wraps the initial text through MessageText, then runs one of two editors. ScreenEditor applies
 * each key to the MessageText and sends only the cells that differ from its record of the screen;
 * LineByLineEditor, for plain text, works on a plain vector of lines with one line being typed and
 * slash commands. Run feeds either of them keys until it reports an ending, and an error of the
 * door counts as an abort. Both derive from Redrawn, which holds DoorState.OnNoteShown while they
 * live.
 */
#include "kit/screens/message_editor.h"

#include <algorithm>
#include <cctype>

#include "door/door.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kRubout = 127;
constexpr std::uint8_t kCtrlN = 14;
constexpr std::uint8_t kCtrlY = 25;

bool IsEnter(std::uint8_t c) {
  return c == '\r' || c == '\n';
}

std::string ControlName(std::uint8_t key) {
  // Turns a control code into its letter: 19 gives 'A' + 18, so "Ctrl+S".
  if (key >= 1 && key <= 26) return std::string("Ctrl+") + static_cast<char>('A' + key - 1);
  if (key == 27) return "Esc";
  return std::string(1, static_cast<char>(key));
}

// Where a line too long for the width breaks: after the last blank that
// leaves a first part within the width, else at the width itself. The blank
// is dropped.
struct Break {
  std::size_t keep;  // characters that stay on the line
  std::size_t skip;  // characters dropped at the break (the blank)
};

Break BreakOf(const std::string& line, std::size_t width) {
  // The search starts at index width itself, because a blank there still leaves a first part of
  // exactly width characters. With width 10, "hello world" breaks at index 5 into "hello" and
  // "world". A blank at index 0 does not count, as it would leave an empty line behind.
  const std::size_t blank = line.rfind(' ', width);
  if (blank != std::string::npos && blank > 0) return {blank, 1};
  return {width, 0};
}

// The text and its cursor, with every edit the editor knows; what is shown
// of it is the views' affair.
class MessageText {
 public:
  MessageText(std::size_t width, std::size_t maxLines) : width_(width), most_(maxLines) {}

  const std::vector<std::string>& Lines() const { return lines_; }
  std::size_t Row() const { return row_; }
  std::size_t Column() const { return column_; }
  bool Full() const { return lines_.size() >= most_; }

  // False when the character would need a line the text has no room for.
  bool Insert(std::uint8_t c) {
    std::string& line = lines_[row_];
    // Refused before anything is changed, so a character that does not fit leaves text and cursor
    // as they were. In a full text, lines shorter than the width still take characters.
    if (line.size() + 1 > width_ && Full()) return false;
    line.insert(column_, 1, static_cast<char>(c));
    ++column_;
    if (line.size() <= width_) return true;
    const Break at = BreakOf(line, width_);
    std::string rest = line.substr(at.keep + at.skip);
    line.resize(at.keep);
    // The rest becomes a line of its own and is not joined to the one below. The insert may move
    // the vector's storage, so the reference line must not be used after it.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(row_) + 1, std::move(rest));
    // The cursor follows its character: after the final d of "hello world" at width 10 it goes
    // from column 11 to 11 - 5 - 1 = 5 on the new row. At or before the break it stays.
    if (column_ > at.keep) {
      column_ = column_ >= at.keep + at.skip ? column_ - at.keep - at.skip : 0;
      ++row_;
    }
    return true;
  }

  bool Split() {
    if (Full()) return false;
    std::string rest = lines_[row_].substr(column_);
    lines_[row_].resize(column_);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(row_) + 1, std::move(rest));
    ++row_;
    column_ = 0;
    return true;
  }

  void Backspace() {
    if (column_ > 0) {
      lines_[row_].erase(--column_, 1);
    } else if (row_ > 0) {
      // The length is taken before the join, as it is the column where the two lines meet. If they
      // would not fit in one line together, say 50 and 40 characters at width 79, nothing is
      // joined and the cursor just moves to the end of the line above.
      const std::size_t above = lines_[row_ - 1].size();
      if (above + lines_[row_].size() <= width_) JoinBelow(row_ - 1);
      --row_;
      column_ = above;
    }
  }

  void Delete() {
    std::string& line = lines_[row_];
    if (column_ < line.size()) {
      line.erase(column_, 1);
    } else if (row_ + 1 < lines_.size()) {
      // The counterpart of Backspace at a line's start: when the next line does not fit behind
      // this one, the cursor only steps to its beginning.
      if (line.size() + lines_[row_ + 1].size() <= width_) {
        JoinBelow(row_);
      } else {
        ++row_;
        column_ = 0;
      }
    }
  }

  bool InsertLine() {
    if (Full()) return false;
    // row_ is unchanged, so it now names the new empty line and the old one lies below it.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(row_), std::string());
    column_ = 0;
    return true;
  }

  void DeleteLine() {
    // The only line is emptied rather than erased, since the other methods index lines_[row_]
    // without a check.
    if (lines_.size() == 1) {
      lines_[0].clear();
    } else {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(row_));
      // After the last line is deleted the cursor moves up to the new last one; the column is then
      // cut to that line's length.
      row_ = std::min(row_, lines_.size() - 1);
    }
    column_ = std::min(column_, lines_[row_].size());
  }

  void Left() {
    if (column_ > 0) {
      --column_;
    } else if (row_ > 0) {
      --row_;
      column_ = lines_[row_].size();
    }
  }
  void Right() {
    if (column_ < lines_[row_].size()) {
      ++column_;
    } else if (row_ + 1 < lines_.size()) {
      ++row_;
      column_ = 0;
    }
  }
  // Compared before subtracting, as the unsigned difference would wrap when fewer than count rows
  // lie above.
  void Up(std::size_t count) { ToRow(row_ > count ? row_ - count : 0); }
  void Down(std::size_t count) { ToRow(std::min(row_ + count, lines_.size() - 1)); }
  void Home() { column_ = 0; }
  void End() { column_ = lines_[row_].size(); }

  // The initial text, as if typed, and a fresh line below it for the cursor.
  void Load(const std::vector<std::string>& initial) {
    for (const std::string& line : initial) {
      // The text starts with one empty line, so the first initial line needs no split; each later
      // one does, and loading stops when there is no room for it.
      if (&line != &initial.front() && !Split()) return;
      for (char c : line) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Control characters, tabs among them, become blanks. A line wider than the width wraps
        // here as typed text does.
        if (!Insert(byte < 0x20 ? ' ' : byte)) break;
      }
    }
    // In a full text this split is refused and the cursor stays behind the last character loaded.
    if (!initial.empty()) Split();
  }

  // The text as the door gets it.
  std::vector<std::string> Taken() const {
    // Only empty lines at the end are dropped, which also removes the fresh line Load adds; a line
    // of blanks is kept, and a text with nothing in it gives no lines.
    std::vector<std::string> lines = lines_;
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

 private:
  // The callers have checked that a line follows row and that the two together fit the width.
  void JoinBelow(std::size_t row) {
    lines_[row] += lines_[row + 1];
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(row) + 1);
  }
  void ToRow(std::size_t row) {
    row_ = row;
    column_ = std::min(column_, lines_[row_].size());
  }

  const std::size_t width_;
  const std::size_t most_;
  // Holds at least one line at all times; row_ stays below its size and column_ at most at the end
  // of that line.
  std::vector<std::string> lines_{std::string()};
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

// Something on the caller's screen the editor draws again once the key loop
// has written a note into it. The door's own hook runs first.
class Redrawn {
 public:
  Redrawn() : before_(DoorState.OnNoteShown), outer_(current) {
    current = this;
    DoorState.OnNoteShown = &DrawAgain;
  }
  virtual ~Redrawn() {
    DoorState.OnNoteShown = before_;
    current = outer_;
  }
  Redrawn(const Redrawn&) = delete;
  Redrawn& operator=(const Redrawn&) = delete;

 protected:
  virtual void Redraw() = 0;

 private:
  static void DrawAgain() {
    Redrawn* shown = current;
    if (shown == nullptr) return;
    // With one editor opened inside another, before_ is DrawAgain itself and calling it would
    // recurse without end, so only the inner one is redrawn.
    if (shown->before_ != &DrawAgain) shown->before_();
    shown->Redraw();
  }

  static inline Redrawn* current = nullptr;
  EventHook before_;
  Redrawn* outer_;
};

// Moves the cursor unless it is there already, as after the character just
// written.
void MoveTo(std::size_t column, std::size_t row) {
  const page::TextPage& page = platform::Page();
  if (page.WhereX() == static_cast<int>(column) && page.WhereY() == static_cast<int>(row)) return;
  DoorGotoXY(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

void UseColour(std::uint8_t attribute) {
  if (platform::Page().Attribute() != attribute) DoorSetColour(attribute);
}

enum class Ending { kGoingOn, kSaved, kAborted };

// The full-screen editor: the help line on row 1, the text on the rows
// below. Only the cells that changed are sent again.
class ScreenEditor final : public Redrawn {
 public:
  // The help line takes the screen's width, whatever the text's.
  ScreenEditor(const DoorEditorField& field, MessageText& text, std::size_t screenWidth)
      : field_(field), text_(text), width_(screenWidth) {
    const page::TextPage& page = platform::Page();
    const int pageRows = page.WindowBottom() - page.WindowTop() + 1;
    // The smaller of the caller's screen and the page's window counts, less the help line: 25 rows
    // leave 24 for text, and at least one is kept.
    rows_ = static_cast<std::size_t>(std::max(std::min(DoorScreenSize().height, pageRows) - 1, 1));
    DrawAll();
  }

  Ending Take(const DoorKey& key) {
    // A page is one row less than is shown, so one line of the old view stays in sight.
    const std::size_t page = rows_ > 1 ? rows_ - 1 : 1;
    bool done = true;
    switch (key.name) {
      case kDoorKeyNone:
        return TakeCharacter(key);
      case kDoorKeyLeft:
        text_.Left();
        break;
      case kDoorKeyRight:
        text_.Right();
        break;
      case kDoorKeyUp:
        text_.Up(1);
        break;
      case kDoorKeyDown:
        text_.Down(1);
        break;
      case kDoorKeyHome:
        text_.Home();
        break;
      case kDoorKeyEnd:
        text_.End();
        break;
      case kDoorKeyPageUp:
        text_.Up(page);
        break;
      case kDoorKeyPageDown:
        text_.Down(page);
        break;
      case kDoorKeyDelete:
        text_.Delete();
        break;
      default:
        done = false;
        break;
    }
    if (done) Update();
    return Ending::kGoingOn;
  }

 private:
  Ending TakeCharacter(const DoorKey& key) {
    const std::uint8_t c = key.character;
    // The save and abort keys are tested before the editing keys, so a field that assigns Ctrl+Y
    // or Ctrl+N to one of them loses that edit.
    if (c == field_.saveKey) return Ending::kSaved;
    if (c == field_.abortKey) return Ending::kAborted;
    bool taken = true;
    if (IsEnter(c)) {
      taken = text_.Split();
    } else if (c == kBackspace || c == kRubout) {
      text_.Backspace();
    } else if (c == kCtrlY) {
      text_.DeleteLine();
    } else if (c == kCtrlN) {
      taken = text_.InsertLine();
    } else if (c >= 0x20) {
      taken = text_.Insert(c);
    } else {
      return Ending::kGoingOn;  // a control key that edits nothing here
    }
    // A refusal means the text has no room for another line. Update still runs, but then finds no
    // changed row.
    if (!taken) DoorWrite("\x07");
    Update();
    return Ending::kGoingOn;
  }

  void Redraw() override { DrawAll(); }

  void DrawAll() {
    DoorClearScreen();
    UseColour(field_.helpColour);
    // Padded first and cut after, so the help colour covers exactly width_ cells whether the help
    // is shorter or longer.
    DoorWrite(PadRight(DoorEditorHelp(field_, false), static_cast<std::int16_t>(width_))
                  .substr(0, width_));
    // The record must be emptied along with the screen; otherwise Update would take the old rows
    // as still standing and leave them out.
    shown_.assign(rows_, std::string());
    Update();
  }

  // Sends each row that differs from what the caller has, from its first
  // changed column, then puts the cursor at the text's.
  void Update() {
    const std::size_t row = text_.Row();
    // Scrolls only as far as needed: with 24 rows and top_ at 0, moving to row 24 makes top_ 1.
    if (row < top_) top_ = row;
    if (row >= top_ + rows_) top_ = row - rows_ + 1;
    const std::vector<std::string>& lines = text_.Lines();
    for (std::size_t i = 0; i < rows_; ++i) {
      // Rows past the end of the text are compared with an empty string, so what a deleted line
      // left there is wiped.
      const std::string& want = top_ + i < lines.size() ? lines[top_ + i] : kNothing;
      std::string& has = shown_[i];
      if (want == has) continue;
      std::size_t from = 0;
      while (from < want.size() && from < has.size() && want[from] == has[from]) ++from;
      // Screen positions count from 1 and the help has row 1, hence the offsets of 1 and 2.
      MoveTo(from + 1, i + 2);
      UseColour(field_.textColour);
      std::string out = want.substr(from);
      // Blanks cover the tail of a longer old row: going from "hello world" to "hello" sends six
      // blanks from column 6.
      if (has.size() > want.size()) out.append(has.size() - want.size(), ' ');
      DoorWrite(out);
      has = want;
    }
    UseColour(field_.textColour);
    // Comes last because writing the rows moves the cursor.
    MoveTo(text_.Column() + 1, row - top_ + 2);
  }

  // A lasting object, so that the reference taken in Update does not need a temporary.
  static inline const std::string kNothing;
  const DoorEditorField& field_;
  MessageText& text_;
  const std::size_t width_;
  std::size_t rows_ = 1;
  std::size_t top_ = 0;
  std::vector<std::string> shown_;
};

// The line-by-line editor of plain text: the cursor never moves back over
// text but by Backspace, which every terminal takes.
class LineByLineEditor final : public Redrawn {
 public:
  // at_ starts behind the lines already there, so new ones are added at the end until /I moves it.
  LineByLineEditor(const DoorEditorField& field, std::vector<std::string>& lines, std::size_t width)
      : field_(field), lines_(lines), width_(width), at_(lines.size()) {
    const std::string help = DoorEditorHelp(field_, true);
    for (std::size_t from = 0; from <= help.size();) {
      // For the last line find gives npos, cut here to the help's size; from then becomes size + 1
      // and ends the loop.
      const std::size_t end = std::min(help.find('\n', from), help.size());
      DoorWriteLn(help.substr(from, end - from));
      from = end + 1;
    }
    List();
    Prompt();
  }

  Ending Take(const DoorKey& key) {
    if (key.name != kDoorKeyNone) return Ending::kGoingOn;
    const std::uint8_t c = key.character;
    if (c == field_.saveKey || c == field_.abortKey) {
      DoorWriteLn("");
      if (c == field_.abortKey) return Ending::kAborted;
      // A line still being typed is saved too if there is room, without Enter.
      if (!typed_.empty() && lines_.size() < field_.maxLines) Add(typed_);
      return Ending::kSaved;
    }
    if (IsEnter(c)) return EndLine();
    if (c == kBackspace || c == kRubout) {
      if (!typed_.empty()) {
        typed_.pop_back();
        DoorWrite("\b \b");
      }
      return Ending::kGoingOn;
    }
    if (c < 0x20) return Ending::kGoingOn;
    if (typed_.size() < Room()) {
      typed_.push_back(static_cast<char>(c));
      DoorWrite(std::string(1, static_cast<char>(c)));
      return Ending::kGoingOn;
    }
    // The word runs past the line: it goes on to the next one, which must
    // have room too.
    if (lines_.size() + 1 >= field_.maxLines) {
      DoorWrite("\x07");
      return Ending::kGoingOn;
    }
    const std::string whole = typed_ + static_cast<char>(c);
    const Break at = BreakOf(whole, Room());
    // The part of the word already on the screen is wiped before it moves down. With room for 10,
    // typed "hello worl" and a new d, keep is 5, so five cells are wiped, "hello" is stored and
    // "world" goes on at the next prompt.
    const std::size_t back = typed_.size() - at.keep;
    DoorWrite(std::string(back, '\b') + std::string(back, ' ') + std::string(back, '\b'));
    Add(whole.substr(0, at.keep));
    DoorWriteLn("");
    typed_ = whole.substr(at.keep + at.skip);
    Prompt();
    DoorWrite(typed_);
    return Ending::kGoingOn;
  }

 private:
  void Redraw() override {
    if (platform::Page().WhereX() != 1 || !DoorState.LocalOutput) DoorWriteLn("");
    Prompt();
    DoorWrite(typed_);
  }

  // The text's width less the prompt, where the caller's screen has fewer
  // columns than a line may hold.
  std::size_t Room() const {
    const std::size_t screen = static_cast<std::size_t>(std::max(DoorScreenSize().width - 1, 1));
    const std::size_t prompt = PromptText(at_ + 1).size();
    return std::max<std::size_t>(std::min(width_, screen > prompt ? screen - prompt : 1), 1);
  }

  static std::string PromptText(std::size_t number) {
    std::string text = IntToText(static_cast<std::int32_t>(number));
    if (text.size() < 2) text.insert(0, 1, ' ');
    return text + ": ";
  }
  void Prompt() { DoorWrite(PromptText(at_ + 1)); }

  void Add(const std::string& line) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at_), line);
    // Moving on after each insert keeps lines written after /I in the order they were typed.
    ++at_;
  }

  void List() {
    for (std::size_t i = 0; i < lines_.size(); ++i) DoorWriteLn(PromptText(i + 1) + lines_[i]);
  }

  void Say(const std::string& note) {
    DoorWriteLn("* " + note);
    Prompt();
  }

  Ending EndLine() {
    // Copied and cleared first, so each way out below starts the next prompt with nothing typed.
    // Commands are matched in capitals, while the stored line keeps its case.
    const std::string line = typed_;
    typed_.clear();
    DoorWriteLn("");
    std::string command = UpperCase(line);
    if (command == "/S") return Ending::kSaved;
    if (command == "/A") return Ending::kAborted;
    if (command == "/L") {
      List();
      Prompt();
      return Ending::kGoingOn;
    }
    if (command == "/I") {
      at_ = lines_.size();
      Prompt();
      return Ending::kGoingOn;
    }
    if (command.starts_with("/D ") || command.starts_with("/I ")) {
      const std::string number = command.substr(3);
      // At most four digits, so stoi cannot overflow; anything else gives 0, which is answered as
      // a line that does not exist.
      const bool digits = !number.empty() && number.size() <= 4 &&
                          std::all_of(number.begin(), number.end(), [](char d) {
                            return std::isdigit(static_cast<unsigned char>(d));
                          });
      const std::size_t n = digits ? static_cast<std::size_t>(std::stoi(number)) : 0;
      const bool deleting = command[1] == 'D';
      // /I may name one line more than there are, meaning the end: with five lines /I 6 is
      // accepted and /D 6 is not.
      if (n == 0 || n > lines_.size() + (deleting ? 0 : 1)) {
        Say("There is no line " + number + ".");
      } else if (deleting) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(n) - 1);
        // n counts from 1 and at_ from 0, so at_ >= n means the deleted line lay before the
        // insertion point, which moves up with the text. With at_ at 5, /D 2 makes it 4.
        if (at_ >= n) --at_;
        Say("Line " + number + " deleted.");
      } else {
        at_ = n - 1;
        Prompt();
      }
      return Ending::kGoingOn;
    }
    // Tested after the commands, so that a full text can still be saved, listed or shortened.
    if (lines_.size() >= field_.maxLines) {
      DoorWrite("\x07");
      Say("The text is full: " + FullHint());
      return Ending::kGoingOn;
    }
    Add(line);
    Prompt();
    return Ending::kGoingOn;
  }

  std::string FullHint() const { return "/S saves, /A aborts, /D n deletes line n."; }

  const DoorEditorField& field_;
  std::vector<std::string>& lines_;
  const std::size_t width_;
  std::size_t at_;  // where the next line goes
  std::string typed_;
};

template <typename Editor>
Ending Run(Editor& editor) {
  for (;;) {
    const DoorKey key = DoorReadKey();
    // The error is tested before the key, so a session that has ended leaves the loop even when no
    // key came.
    if (DoorState.DoorError != kDoorOk) return Ending::kAborted;
    if (!key.IsKey()) continue;
    const Ending ending = editor.Take(key);
    if (ending != Ending::kGoingOn) return ending;
  }
}

}  // namespace

std::string DoorEditorHelp(const DoorEditorField& field, bool plainText) {
  const std::string save = ControlName(field.saveKey);
  const std::string abort = ControlName(field.abortKey);
  if (plainText) {
    return "Write a line at each prompt; " + save + " saves, " + abort +
           " aborts.\n/S saves, /A aborts, /L lists, /D n deletes line n, /I n writes before line "
           "n.";
  }
  return " " + save + " save  " + abort + " abort  Ctrl+Y delete line  Ctrl+N insert line";
}

DoorEditorText DoorEditMessage(const DoorEditorField& field) {
  DoorCheck();
  DoorEditorText result;
  // With no lines allowed there is nothing to edit, and MessageText would hold one line
  // regardless.
  if (DoorState.DoorError != kDoorOk || field.maxLines == 0) return result;
  // One column less than the screen, so a full line does not reach the last column; a field that
  // asks for 0 or for more gets this width.
  const std::size_t widest = static_cast<std::size_t>(
      std::clamp(DoorScreenSize().width - 1, 1, page::TextPage::kColumns - 1));
  const std::size_t width = field.width == 0 || field.width > widest ? widest : field.width;
  MessageText text(width, field.maxLines);
  text.Load(field.initial);
  Ending ending;
  if (DoorState.GraphicsMode == kPlainText) {
    std::vector<std::string> lines = text.Taken();
    {
      // The inner block ends the editor before the lines are moved out, so the note hook no longer
      // refers to it.
      LineByLineEditor editor(field, lines, width);
      ending = Run(editor);
    }
    if (ending == Ending::kSaved) {
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      result.lines = std::move(lines);
    }
  } else {
    {
      ScreenEditor editor(field, text, widest);
      ending = Run(editor);
    }
    // The editor is gone by now, so a note shown from here on cannot draw it back onto the cleared
    // screen.
    DoorClearScreen();
    if (ending == Ending::kSaved) result.lines = text.Taken();
  }
  result.saved = ending == Ending::kSaved;
  return result;
}
