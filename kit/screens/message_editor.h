#pragma once

// A multi-line editor for a message or a description, read through
// DoorReadKey like every other input of the kit: the time limit, the
// inactivity limit, the carrier watch and the watchers act while the caller
// writes, and the sysop may type for the caller.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DoorEditorField {
  // At most this many lines.
  std::size_t maxLines = 50;
  // At most this many characters a line; 0, or more than the caller's screen
  // allows, is the caller's width less one (DoorScreenSize, at most 79), so
  // that the cursor after a full line stays on its row.
  std::size_t width = 0;
  // The text the editor starts with (a quote), a line each: longer lines are
  // wrapped as if typed, lines past maxLines left out. The cursor starts on
  // a fresh line below it.
  std::vector<std::string> initial;
  // Characters (code page 437) that save and that abort; the help line names
  // them. Ctrl+Z and Ctrl+X unless the door picks others.
  std::uint8_t saveKey = 26;
  std::uint8_t abortKey = 24;
  std::uint8_t textColour = 0x07;
  std::uint8_t helpColour = 0x1F;
};

struct DoorEditorText {
  bool saved = false;  // false: the caller aborted (or the session ended)
  // The text, one line each, without the empty lines after the last line of
  // text; empty when aborted.
  std::vector<std::string> lines;
};

// Edits a message and gives it once the caller saves or aborts.
//
// In ANSI and AVATAR the editor takes the screen: the help line on the top
// row, the text below it, scrolled when it is longer than the screen.
// Typing inserts at the cursor, and a word that runs past the width goes on
// to a new line below (a word longer than a line is cut). Enter splits the
// line at the cursor. Backspace and Del delete; at the start (the end) of a
// line they join it to the one above (below) when both fit on one line, and
// otherwise move the cursor there. The cursor keys, Home, End, PgUp and PgDn
// move. Ctrl+Y deletes the line; Ctrl+N inserts an empty one above it. A key
// that would make more than maxLines lines rings the bell and does nothing.
//
// In plain text the same text is written a line at a time after a numbered
// prompt, with the same word wrap and Backspace; a line that is only a
// command acts on the text: /S saves, /A aborts, /L lists the text, /D n
// deletes line n, /I n makes the next lines go in before line n (/I alone: at
// the end again). The save and abort keys work as well.
DoorEditorText DoorEditMessage(const DoorEditorField& field);

// The help as the caller sees it, for the field's keys and mode: one line,
// or in plain text two, with '\n' between them.
std::string DoorEditorHelp(const DoorEditorField& field, bool plainText);
