/*
 * Shows a list of choices and gives the index of the one taken, as a block of rows with a coloured
 * bar or, in plain text, as a numbered list answered by typing. DoorLightbarMenu turns away an
 * empty list and picks the form. On the screen, Bar holds the scroll position and the bar's place
 * while LightbarOnScreen turns keys into moves; NumberedList collects digits until they name a
 * choice. During either wait a guard object holds DoorState.OnNoteShown, so the menu or prompt is
 * drawn again after a note, and its destructor puts the former hook back.
 */
#include "kit/screens/lightbar.h"

#include <algorithm>
#include <string>

#include "codepage/ascii.h"
#include "door/door.h"
#include "kit/screens/screen_area.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kRubout = 127;

// The choice whose hotkey c is, or kDoorNoChoice.
int HotkeyChoice(const DoorLightbar& menu, std::uint8_t c) {
  if (c == 0) return kDoorNoChoice;
  // The first match wins, so of two choices with the same hotkey only the earlier can be reached
  // by it.
  for (std::size_t i = 0; i < menu.choices.size(); ++i) {
    const auto hotkey = static_cast<std::uint8_t>(menu.choices[i].hotkey);
    if (hotkey != 0 && codepage::AsciiUpper(hotkey) == codepage::AsciiUpper(c))
      return static_cast<int>(i);
  }
  return kDoorNoChoice;
}

bool IsEnter(std::uint8_t c) {
  return c == kEnter || c == '\n';
}

// The menu on the screen: which choices the rows show and where the bar is.
class Bar {
 public:
  explicit Bar(const DoorLightbar& menu) : menu_(menu), count_(menu.choices.size()) {
    const int lastColumn = kit_area::LastColumn();
    const int lastRow = kit_area::LastRow();
    column_ = std::clamp<int>(menu.column, 1, lastColumn);
    row_ = std::clamp<int>(menu.row, 1, lastRow);
    std::size_t longest = 1;
    for (const DoorChoice& choice : menu.choices) longest = std::max(longest, choice.text.size());
    const int width = menu.width != 0 ? menu.width : static_cast<int>(longest);
    // Cuts the width to the columns left: with a last column of 79 and column_ at 70, ten remain,
    // so a width of 20 becomes 10.
    width_ = std::min(width, lastColumn - column_ + 1);
    const int room = lastRow - row_ + 1;
    const int rows = menu.rows != 0 ? std::min<int>(menu.rows, room) : room;
    shown_ = std::min(static_cast<std::size_t>(rows), count_);
    // Needs at least one choice, as count_ - 1 would wrap round on an empty list; DoorLightbarMenu
    // returns before that.
    at_ = std::min(menu.first, count_ - 1);
    // Scrolls just far enough to show the starting choice: with first at 12 and five rows, top_ is
    // 8 and the bar starts on the bottom row.
    top_ = at_ >= shown_ ? at_ - shown_ + 1 : 0;
    // Read before anything is drawn, so that Leave can put back the colour the caller had.
    attribute_ = platform::Page().Attribute();
  }

  void DrawAll() const {
    for (std::size_t i = top_; i < top_ + shown_; ++i) DrawRow(i);
    Park();
  }

  // Puts the bar on choice `to`: two rows redrawn, or every row when the
  // list scrolls to show it.
  void MoveTo(std::size_t to) {
    // The clamp lets Down and PgDn ask for a row past the end without a check of their own.
    to = std::min(to, count_ - 1);
    if (to == at_) return;
    const std::size_t from = at_;
    at_ = to;
    if (to < top_ || to >= top_ + shown_) {
      // The new choice becomes the top row when moving up and the bottom row when moving down.
      top_ = to < top_ ? to : to - shown_ + 1;
      DrawAll();
      return;
    }
    DrawRow(from);
    DrawRow(to);
    Park();
  }

  std::size_t At() const { return at_; }
  std::size_t Shown() const { return shown_; }
  std::size_t Count() const { return count_; }

  // Leaves the cursor where the menu parks it, in the colour it found.
  void Leave() const { DoorSetColour(attribute_); }

 private:
  void DrawRow(std::size_t choice) const {
    const std::string_view text = menu_.choices[choice].text;
    std::string row(text.substr(0, static_cast<std::size_t>(width_)));
    // Padding to the full width gives the bar an even length and wipes a longer text that stood on
    // the row before a scroll.
    row.resize(static_cast<std::size_t>(width_), ' ');
    DoorGotoXY(static_cast<std::uint8_t>(column_),
               static_cast<std::uint8_t>(row_ + static_cast<int>(choice - top_)));
    DoorSetColour(choice == at_ ? menu_.barColour : menu_.colour);
    DoorWrite(row);
  }

  // Below the menu, where a note of the kit's then goes without covering it.
  void Park() const {
    const int below = row_ + static_cast<int>(shown_);
    const int row = below <= kit_area::LastRow() ? below : row_ + static_cast<int>(at_ - top_);
    DoorGotoXY(static_cast<std::uint8_t>(column_), static_cast<std::uint8_t>(row));
  }

  const DoorLightbar& menu_;
  const std::size_t count_;
  int column_ = 1;
  int row_ = 1;
  int width_ = 1;
  std::size_t shown_ = 1;
  std::size_t at_ = 0;
  std::size_t top_ = 0;
  std::uint8_t attribute_ = 7;
};

// The menu drawn again whenever the key loop writes a note into the
// caller's screen while it waits; the door's own hook runs first.
class RedrawnAfterNotes {
 public:
  // The old hook is saved in the initialisers, before the body overwrites it. These objects must
  // end in the reverse order of their making, or a stale hook would be restored.
  explicit RedrawnAfterNotes(const Bar& bar)
      : bar_(bar), before_(DoorState.OnNoteShown), outer_(current) {
    current = this;
    DoorState.OnNoteShown = &DrawAgain;
  }
  ~RedrawnAfterNotes() {
    DoorState.OnNoteShown = before_;
    current = outer_;
  }
  RedrawnAfterNotes(const RedrawnAfterNotes&) = delete;
  RedrawnAfterNotes& operator=(const RedrawnAfterNotes&) = delete;

 private:
  static void DrawAgain() {
    const RedrawnAfterNotes* shown = current;
    if (shown == nullptr) return;
    // When guards of this class are nested, before_ is DrawAgain itself; as current still names
    // the inner guard, calling it would recurse without end.
    if (shown->before_ != &DrawAgain) shown->before_();
    shown->bar_.DrawAll();
  }

  static inline RedrawnAfterNotes* current = nullptr;
  const Bar& bar_;
  EventHook before_;
  RedrawnAfterNotes* outer_;
};

int LightbarOnScreen(const DoorLightbar& menu) {
  Bar bar(menu);
  bar.DrawAll();
  // Declared after bar, so it is destroyed first and the hook cannot reach a bar that is gone.
  const RedrawnAfterNotes redrawn(bar);
  const std::size_t page = std::max<std::size_t>(bar.Shown(), 1);
  for (;;) {
    const DoorKey key = DoorReadKey();
    // Tested before the key is looked at, since a key returned along with an error is no answer.
    if (DoorState.DoorError != kDoorOk) return kDoorNoChoice;
    if (key.name == kDoorKeyNone) {
      if (IsEnter(key.character)) {
        bar.Leave();
        return static_cast<int>(bar.At());
      }
      if (key.character == kEscape && menu.escape) {
        bar.Leave();
        return kDoorNoChoice;
      }
      if ((key.modifiers & kDoorAlt) == 0) {
        if (const int chosen = HotkeyChoice(menu, key.character); chosen != kDoorNoChoice) {
          // The bar goes to the hotkey's choice before the return, so the screen left behind shows
          // what was taken.
          bar.MoveTo(static_cast<std::size_t>(chosen));
          bar.Leave();
          return chosen;
        }
      }
      continue;
    }
    if (key.modifiers != 0) continue;
    switch (key.name) {
      case kDoorKeyUp:
        // At() is unsigned: 0 - 1 would wrap to a huge value, which MoveTo would clamp to the last
        // choice. PgUp guards against the same.
        if (bar.At() > 0) bar.MoveTo(bar.At() - 1);
        break;
      case kDoorKeyDown:
        bar.MoveTo(bar.At() + 1);
        break;
      case kDoorKeyHome:
        bar.MoveTo(0);
        break;
      case kDoorKeyEnd:
        bar.MoveTo(bar.Count() - 1);
        break;
      case kDoorKeyPageUp:
        bar.MoveTo(bar.At() > page ? bar.At() - page : 0);
        break;
      case kDoorKeyPageDown:
        bar.MoveTo(bar.At() + page);
        break;
      default:
        break;
    }
  }
}

std::size_t Digits(std::size_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// The prompt again on a line of its own below a note, with the digits typed.
class PromptAfterNotes {
 public:
  // typed_ refers to the caller's string, so a redraw shows the digits as they stand at that
  // moment; the string must outlive this object.
  PromptAfterNotes(std::string_view prompt, const std::string& typed)
      : prompt_(prompt), typed_(typed), before_(DoorState.OnNoteShown), outer_(current) {
    current = this;
    DoorState.OnNoteShown = &DrawAgain;
  }
  ~PromptAfterNotes() {
    DoorState.OnNoteShown = before_;
    current = outer_;
  }
  PromptAfterNotes(const PromptAfterNotes&) = delete;
  PromptAfterNotes& operator=(const PromptAfterNotes&) = delete;

 private:
  static void DrawAgain() {
    const PromptAfterNotes* shown = current;
    if (shown == nullptr) return;
    if (shown->before_ != &DrawAgain) shown->before_();
    if (platform::Page().WhereX() != 1) DoorWriteLn("");
    DoorWrite(std::string(shown->prompt_) + shown->typed_);
  }

  static inline PromptAfterNotes* current = nullptr;
  std::string_view prompt_;
  const std::string& typed_;
  EventHook before_;
  PromptAfterNotes* outer_;
};

int NumberedList(const DoorLightbar& menu) {
  const std::size_t count = menu.choices.size();
  const std::size_t digits = Digits(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string number = std::to_string(i + 1);
    // Right-aligns the numbers: with 12 choices the first is written as " 1". The subtraction
    // cannot wrap, as i + 1 is at most count.
    number.insert(0, digits - number.size(), ' ');
    DoorWriteLn(number + ". " + std::string(menu.choices[i].text));
  }
  DoorWrite(menu.prompt);
  std::string typed;
  const PromptAfterNotes shown(menu.prompt, typed);
  // Every answer leaves through here, so the prompt's line is ended on the screen before the menu
  // returns.
  const auto take = [&](int chosen, std::string_view echo) {
    DoorWriteLn(echo);
    return chosen;
  };
  for (;;) {
    const DoorKey key = DoorReadKey();
    if (DoorState.DoorError != kDoorOk) return kDoorNoChoice;
    if (key.name != kDoorKeyNone || (key.modifiers & kDoorAlt) != 0) continue;
    const std::uint8_t c = key.character;
    if (IsEnter(c)) {
      if (typed.empty()) return take(static_cast<int>(std::min(menu.first, count - 1)), "");
      const std::size_t number = std::stoul(typed);
      if (number >= 1 && number <= count) return take(static_cast<int>(number - 1), "");
      DoorWrite("\x07" + std::string(typed.size(), '\b') + std::string(typed.size(), ' ') +
                std::string(typed.size(), '\b'));
      typed.clear();
      continue;
    }
    if (c == kEscape && menu.escape) return take(kDoorNoChoice, "");
    // Tested before the digits, so a choice whose hotkey is a digit is taken at once and that
    // digit cannot start a number.
    if (const int chosen = HotkeyChoice(menu, c); chosen != kDoorNoChoice) {
      return take(chosen, std::string(1, static_cast<char>(c)));
    }
    if ((c == kBackspace || c == kRubout) && !typed.empty()) {
      typed.pop_back();
      DoorWrite("\b \b");
      continue;
    }
    // A leading zero is refused, so the typed number is at least 1 and its length can be compared
    // with that of count.
    if (c < '0' || c > '9' || typed.size() >= digits || (typed.empty() && c == '0')) continue;
    typed.push_back(static_cast<char>(c));
    DoorWrite(std::string(1, static_cast<char>(c)));
    const std::size_t number = std::stoul(typed);
    // No further digit could name a choice: the number is complete.
    if (number * 10 > count) {
      if (number <= count) return take(static_cast<int>(number - 1), "");
      DoorWrite("\x07" + std::string(typed.size(), '\b') + std::string(typed.size(), ' ') +
                std::string(typed.size(), '\b'));
      typed.clear();
    }
  }
}

}  // namespace

int DoorLightbarMenu(const DoorLightbar& menu) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk || menu.choices.empty()) return kDoorNoChoice;
  if (DoorState.GraphicsMode == kPlainText) return NumberedList(menu);
  return LightbarOnScreen(menu);
}
