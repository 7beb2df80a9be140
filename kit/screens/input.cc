#include "kit/screens/input.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "codepage/ascii.h"
#include "door/door.h"
#include "door/door_text.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kRubout = 127;  // what most terminals send for Backspace
// The last column a field may use on the caller's screen: the cursor after
// it then stays on the row.
int LastColumn() {
  return std::max(DoorScreenSize().width - 1, 1);
}
// Refused keys closer together than this are one burst, which rings once: a
// paste, a key held down or a slow line's stream of them is one mistake to
// the caller, while a key typed again after a moment is told again.
constexpr std::int64_t kBurstGapMs = 250;

enum class Key { kNone, kCharacter, kLeft, kRight, kHome, kEnd, kInsert, kDelete, kOther };

struct TakenKey {
  Key kind = Key::kNone;
  std::uint8_t character = 0;
};

// A key as the editor and the answers take it: a character, one of the
// editing keys, or another key that does nothing here. A key held with Alt
// or Ctrl is another key; Shift only makes the character.
TakenKey TakeKey() {
  const DoorKey key = DoorReadKey();
  if (!key.IsKey()) return {};
  if ((key.modifiers & (kDoorAlt | kDoorCtrl)) != 0 && key.name != kDoorKeyNone) {
    return {Key::kOther, 0};
  }
  switch (key.name) {
    case kDoorKeyNone:
      if ((key.modifiers & kDoorAlt) != 0) return {Key::kOther, 0};
      return {Key::kCharacter, key.character};
    case kDoorKeyLeft:
      return {Key::kLeft, 0};
    case kDoorKeyRight:
      return {Key::kRight, 0};
    case kDoorKeyHome:
      return {Key::kHome, 0};
    case kDoorKeyEnd:
      return {Key::kEnd, 0};
    case kDoorKeyInsert:
      return {Key::kInsert, 0};
    case kDoorKeyDelete:
      return {Key::kDelete, 0};
    default:
      return {Key::kOther, 0};
  }
}

// A key that is already waiting, or none; never waits.
TakenKey TakeWaitingKey() {
  if (!DoorKeyWaiting()) return {};
  const DoorKey key = DoorReadKey(false);
  if (!key.IsKey()) return {};
  if (key.name != kDoorKeyNone || (key.modifiers & kDoorAlt) != 0) return {Key::kOther, 0};
  return {Key::kCharacter, key.character};
}

// What the row held before the cursor when input began (the prompt), to
// show again on a line of its own once a note has been written below it.
class PromptRow {
 public:
  PromptRow() {
    const page::TextPage& page = platform::Page();
    attribute_ = page.Attribute();
    // The sysop's screen holds what the caller was sent only while it shows
    // it too.
    if (!DoorState.LocalOutput) return;
    const int row = page.WindowTop() + page.WhereY() - 1;
    for (int column = 1; column < page.WhereX() && column <= page::TextPage::kColumns; ++column) {
      cells_[length_++] = page.At(column, row);
    }
  }

  // Starts a fresh line and shows the prompt there in its colours, leaving
  // the colour of the input set.
  void Draw() const {
    if (!DoorState.LocalOutput || platform::Page().WhereX() != 1) DoorWriteLn("");
    const bool colours = DoorState.GraphicsMode != kPlainText;
    std::uint8_t current = platform::Page().Attribute();
    std::string run;
    for (std::size_t i = 0; i < length_; ++i) {
      if (colours && cells_[i].attribute != current) {
        DoorWrite(run);
        run.clear();
        current = cells_[i].attribute;
        DoorSetColour(current);
      }
      run.push_back(static_cast<char>(cells_[i].character));
    }
    DoorWrite(run);
    if (colours && current != attribute_) DoorSetColour(attribute_);
  }

 private:
  std::array<page::TextPage::Cell, page::TextPage::kColumns> cells_{};
  std::size_t length_ = 0;
  std::uint8_t attribute_ = 7;
};

bool IsEnter(std::uint8_t c) {
  return c == '\r' || c == '\n';
}

// The key of the set that c answers, or 0.
char Answered(std::string_view keys, std::uint8_t c) {
  for (char k : keys) {
    if (codepage::AsciiUpper(static_cast<std::uint8_t>(k)) == codepage::AsciiUpper(c)) return k;
  }
  return 0;
}

// The line being edited and what the caller's screen shows of it. The
// cursor moves left by backspaces, which every terminal takes without
// erasing, and right by writing again what is under it, so the same bytes
// serve ANSI and AVATAR and the sysop's screen alike.
class LineEditor {
 public:
  LineEditor(const DoorLineField& field, std::size_t room)
      : field_(field),
        most_(field.maxLength < room ? field.maxLength : room),
        text_(field.initial.substr(0, most_)),
        overwrite_(field.overwrite),
        moves_(DoorState.GraphicsMode != kPlainText) {
    DoorWrite(Shown(0, text_.size()));
    cursor_ = text_.size();
  }

  // False once Enter has ended the line.
  bool Take(const TakenKey& key) {
    switch (key.kind) {
      case Key::kCharacter:
        return TakeCharacter(key.character);
      case Key::kLeft:
        if (moves_ && cursor_ > 0) Back(1);
        break;
      case Key::kRight:
        if (moves_ && cursor_ < text_.size()) Forward(1);
        break;
      case Key::kHome:
        if (moves_) Back(cursor_);
        break;
      case Key::kEnd:
        if (moves_) Forward(text_.size() - cursor_);
        break;
      case Key::kInsert:
        if (moves_) overwrite_ = !overwrite_;
        break;
      case Key::kDelete:
        if (moves_ && cursor_ < text_.size()) Erase();
        break;
      case Key::kNone:
      case Key::kOther:
        break;
    }
    return true;
  }

  const std::string& Text() const { return text_; }

  // Shows the field again after its prompt, with its text, and the cursor
  // where it was in the text.
  void Redraw(const PromptRow& prompt) {
    prompt.Draw();
    const std::size_t at = cursor_;
    DoorWrite(Shown(0, text_.size()));
    cursor_ = text_.size();
    Back(cursor_ - at);
  }

 private:
  bool TakeCharacter(std::uint8_t c) {
    if (IsEnter(c)) return false;
    if (c == kBackspace || c == kRubout) {
      if (cursor_ > 0) {
        Back(1);
        Erase();
      }
      return true;
    }
    if (c < 0x20) return true;  // a control key that edits nothing here
    const bool allowed =
        field_.allowed.empty() || field_.allowed.find(static_cast<char>(c)) != std::string::npos;
    const bool replaces = overwrite_ && cursor_ < text_.size();
    if (!allowed || (!replaces && text_.size() >= most_)) {
      Refuse();
      return true;
    }
    if (replaces) {
      text_[cursor_] = static_cast<char>(c);
      Forward(1);
      return true;
    }
    text_.insert(cursor_, 1, static_cast<char>(c));
    const std::size_t after = text_.size() - cursor_ - 1;
    DoorWrite(Shown(cursor_, text_.size()));
    cursor_ = text_.size();
    Back(after);
    return true;
  }

  void Refuse() {
    const std::int64_t now = platform::TheClock().Milliseconds();
    if (!refused_ || now - lastRefusedMs_ >= kBurstGapMs) DoorWrite("\x07");
    refused_ = true;
    lastRefusedMs_ = now;
  }

  // Takes out the character under the cursor and closes the gap.
  void Erase() {
    text_.erase(cursor_, 1);
    const std::size_t at = cursor_;
    DoorWrite(Shown(at, text_.size()) + " ");
    cursor_ = text_.size() + 1;
    Back(cursor_ - at);
  }

  void Back(std::size_t count) {
    if (count == 0) return;
    DoorWrite(std::string(count, '\b'));
    cursor_ -= count;
  }

  void Forward(std::size_t count) {
    if (count == 0) return;
    DoorWrite(Shown(cursor_, cursor_ + count));
    cursor_ += count;
  }

  std::string Shown(std::size_t from, std::size_t to) const {
    if (field_.mask != 0) return std::string(to - from, field_.mask);
    return text_.substr(from, to - from);
  }

  const DoorLineField& field_;
  const std::size_t most_;
  std::string text_;
  std::size_t cursor_ = 0;
  bool overwrite_;
  // Plain text keeps the cursor at the end: a terminal without cursor
  // control may not move it back over text.
  const bool moves_;
  bool refused_ = false;
  std::int64_t lastRefusedMs_ = 0;
};

// The input the caller is at, drawn again whenever the key loop writes a
// note into the caller's screen while it waits: then what the caller sees is
// what the door gets. The door's own hook runs first.
class ShownWhileWaiting {
 public:
  explicit ShownWhileWaiting(const PromptRow& prompt, LineEditor* editor = nullptr)
      : prompt_(prompt), editor_(editor), before_(DoorState.OnNoteShown), outer_(current) {
    current = this;
    DoorState.OnNoteShown = &DrawAgain;
  }
  ~ShownWhileWaiting() {
    DoorState.OnNoteShown = before_;
    current = outer_;
  }
  ShownWhileWaiting(const ShownWhileWaiting&) = delete;
  ShownWhileWaiting& operator=(const ShownWhileWaiting&) = delete;

 private:
  static void DrawAgain() {
    ShownWhileWaiting* shown = current;
    if (shown == nullptr) return;
    if (shown->before_ != &DrawAgain) shown->before_();
    if (shown->editor_ != nullptr) {
      shown->editor_->Redraw(shown->prompt_);
    } else {
      shown->prompt_.Draw();
    }
  }

  static inline ShownWhileWaiting* current = nullptr;
  const PromptRow& prompt_;
  LineEditor* editor_;
  EventHook before_;
  ShownWhileWaiting* outer_;
};

// Shows a menu line by line, stopping when a key of the menu was typed ahead.
class MenuShow {
 public:
  explicit MenuShow(std::string_view keys) : keys_(keys) {}

  // False once a key typed ahead answered the menu.
  bool Line(std::string_view line, bool ended) {
    if (!keys_.empty() && TypedAhead()) return false;
    if (ended) {
      DoorWriteLn(line);
    } else {
      DoorWrite(line);
    }
    return true;
  }

  // The answer typed ahead, or 0.
  char Answer() const { return answer_; }

 private:
  bool TypedAhead() {
    for (;;) {
      const TakenKey key = TakeWaitingKey();
      if (key.kind == Key::kNone) return false;
      if (key.kind != Key::kCharacter) continue;
      answer_ = Answered(keys_, key.character);
      if (answer_ != 0) return true;
    }
  }

  std::string_view keys_;
  char answer_ = 0;
};

}  // namespace

std::string DoorInputLine(const DoorLineField& field) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return {};
  const int lastColumn = LastColumn();
  int column = platform::Page().WhereX();
  if (column > lastColumn) {
    DoorWriteLn("");
    column = 1;
  }
  const PromptRow prompt;
  LineEditor editor(field, static_cast<std::size_t>(lastColumn - column + 1));
  const ShownWhileWaiting shown(prompt, &editor);
  while (editor.Take(TakeKey())) {
  }
  DoorWriteLn("");
  return editor.Text();
}

char DoorAnswer(std::string_view keys, char defaultKey) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return 0;
  if (keys.empty() && defaultKey == 0) return 0;  // nothing could answer
  const PromptRow prompt;
  const ShownWhileWaiting shown(prompt);
  for (;;) {
    const TakenKey key = TakeKey();
    if (key.kind != Key::kCharacter) continue;
    if (IsEnter(key.character) && defaultKey != 0) return defaultKey;
    if (char answer = Answered(keys, key.character); answer != 0) return answer;
  }
}

char DoorMenu(std::string_view text, std::string_view keys, char defaultKey) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return 0;
  MenuShow show(keys);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    const bool ended = end != std::string_view::npos;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!show.Line(line, ended)) return show.Answer();
    text = ended ? text.substr(end + 1) : std::string_view();
  }
  return DoorAnswer(keys, defaultKey);
}

char DoorMenuFile(std::string_view name, std::string_view keys, char defaultKey) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return 0;
  DisplayFileOptions options;
  options.stopOnKey = true;
  if (DoorSendFile(name, options) == DisplayEnd::kNotFound) {
    // Without its menu the caller would not know what to press.
    platform::LogForSysop(
        "cannot show the menu " + std::string(name) + ": no file for the caller's emulation",
        platform::LogLevel::kWarning);
    return 0;
  }
  return DoorAnswer(keys, defaultKey);
}
