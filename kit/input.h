#pragma once

// Input a door asks its caller for: a line with editing, an answer from a set
// of keys, and a hotkey menu. Each reads its keys through DoorGetKey, so the
// time limit, the inactivity limit, the carrier watch and the watchers act as
// at any prompt, and the sysop may type on the local keyboard for the caller.

#include <cstddef>
#include <string>
#include <string_view>

// How a line of input is taken.
struct DoorLineField {
  // At most this many characters; a field that would run past column 79 of
  // the row it starts on is cut to fit there.
  std::size_t maxLength = 40;
  // The characters that may be typed, compared byte for byte; empty: every
  // printable character (code page 437, 20h to FFh but 7Fh).
  std::string_view allowed;
  // Shown in place of each character (a password's '*'); 0 shows the text.
  char mask = 0;
  // The text the field starts with, cut to maxLength; the cursor after it.
  std::string_view initial;
  // Typing replaces the character under the cursor instead of pushing it on.
  // Ins switches between the two while the line is edited.
  bool overwrite = false;
};

// Takes a line at the cursor and gives it once Enter is pressed, after ending
// the line on the screen. In ANSI and AVATAR: Backspace, Left, Right, Home,
// End, Del and Ins edit anywhere in the line. In plain text the cursor stays
// at the end: Backspace takes the last character back, the other editing
// keys do nothing. A character that is not allowed, or that would make the
// line longer than the field, rings the bell and is not taken.
std::string DoorInputLine(const DoorLineField& field);

// Waits for one of `keys` (letters in either case) and gives it as `keys`
// has it; Enter gives `defaultKey` when that is not 0. Other keys are passed
// over. Nothing is written: the door shows the answer if it likes.
char DoorAnswer(std::string_view keys, char defaultKey = 0);

// A hotkey menu: shows `text` (lines end in '\n'; the last line is left
// open for the prompt) and gives the answer as DoorAnswer does. A caller who
// knows the menu may type ahead: a key of the menu that is already waiting
// stops the showing and is the answer; other keys typed ahead are dropped.
char DoorMenu(std::string_view text, std::string_view keys, char defaultKey = 0);
// Shows a text file as it is (found as the BBS names files: any letter case,
// backslashes or slashes), up to a Ctrl-Z that ends a DOS text. False when
// it cannot be read (a file a door shows when it is there, say); keys typed
// meanwhile wait for the next read.
bool DoorShowFile(std::string_view path);
// The same as DoorMenu with the menu's text in a file. A file that cannot be read is told
// to the sysop's log and gives 0 at once.
char DoorMenuFile(std::string_view path, std::string_view keys, char defaultKey = 0);
