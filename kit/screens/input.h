#pragma once

// Input a door asks its caller for: a line with editing, an answer from a set
// of keys, and a hotkey menu. Each reads its keys through DoorReadKey, so the
// time limit, the inactivity limit, the carrier watch and the watchers act as
// at any prompt, a cursor key is never taken for a letter, and the sysop may
// type on the local keyboard for the caller.

#include <cstddef>
#include <string>
#include <string_view>

// How a line of input is taken. The field keeps its own copy of each text, so
// it may be filled from a string that is gone by the time the line is read.
struct DoorLineField {
  // At most this many characters; a field that would run past the column
  // before the last of the caller's screen (DoorScreenSize's width less one,
  // 79 on 80 columns) on the row it starts on is cut to fit there.
  std::size_t maxLength = 40;
  // The characters that may be typed, compared byte for byte; empty: every
  // printable character (code page 437, 20h to FFh but 7Fh).
  std::string allowed;
  // Shown in place of each character (a password's '*'); 0 shows the text.
  char mask = 0;
  // The text the field starts with, cut to maxLength; the cursor after it.
  std::string initial;
  // Typing replaces the character under the cursor instead of pushing it on.
  // Ins switches between the two while the line is edited.
  bool overwrite = false;
};

// Takes a line at the cursor and gives it once Enter is pressed, after ending
// the line on the screen. In ANSI and AVATAR: Backspace, Left, Right, Home,
// End, Del and Ins edit anywhere in the line. In plain text the cursor stays
// at the end: Backspace takes the last character back, the other editing
// keys do nothing. A character that is not allowed, or that would make the
// line longer than the field, is not taken and rings the bell, once for a
// burst of them (each less than a quarter of a second after the one before:
// a paste, a key held down).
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
// The same as DoorMenu with the menu in a display file, sent by DoorSendFile
// for the caller's emulation (MENU: MENU.ANS, MENU.AVT or MENU.ASC). A key
// typed while it is sent stops it and, when it is one of the menu's, is the
// answer. No file for the caller gives 0 at once and a line in the sysop's
// log.
char DoorMenuFile(std::string_view name, std::string_view keys, char defaultKey = 0);
