#pragma once

// A lightbar menu: a list of choices with one of them highlighted, moved by
// the cursor keys and taken with Enter or a choice's hotkey. Its keys come
// through DoorReadKey, so the time limit, the inactivity limit, the carrier
// watch, the watchers and the sysop's typing act as at any prompt. In plain
// text it is a numbered list with a prompt.

#include <cstdint>
#include <string_view>
#include <vector>

struct DoorChoice {
  // The choice's row, code page 437 as DoorWrite takes it; cut to the
  // menu's width.
  std::string_view text;
  // Takes the choice at once, a letter in either case; 0: none.
  char hotkey = 0;
};

struct DoorLightbar {
  std::vector<DoorChoice> choices;
  // Where the first row shown starts, on the caller's screen (1-based).
  std::uint8_t column = 1;
  std::uint8_t row = 1;
  // Columns of each row; 0: the longest choice's. A row never reaches the
  // caller's last column, so that writing it cannot scroll the screen.
  std::uint8_t width = 0;
  // Rows shown at once, the list scrolling under them; 0: as many as fit
  // below `row` on the caller's screen.
  std::uint8_t rows = 0;
  std::uint8_t colour = 0x07;     // the rows without the bar
  std::uint8_t barColour = 0x70;  // the row under the bar
  std::size_t first = 0;          // the choice the bar starts on
  // Escape gives kDoorNoChoice; otherwise Escape does nothing.
  bool escape = false;
  // Plain text's prompt below the numbered list.
  std::string_view prompt = "Your choice: ";
};

inline constexpr int kDoorNoChoice = -1;

// Shows the menu and gives the index of the choice taken, or kDoorNoChoice
// (Escape where the menu allows it, no choices, or the door not open).
// In ANSI and AVATAR: Up and Down move the bar by one, Home and End to the
// first and the last choice, PgUp and PgDn by the rows shown; Enter takes
// the choice under the bar, a hotkey its choice at once. A move redraws only
// the row the bar leaves and the row it comes to, unless the list scrolls.
// While it waits the cursor stands at the menu's column on the row below it
// (on the bar's row when the menu ends at the screen's last row), and that
// is where it is left, in the colour it had before.
// In plain text the choices are written as a numbered list from the cursor,
// then the prompt: a number takes its choice (at once when no longer number
// could name one, else with Enter), Enter alone takes `first`, hotkeys and
// Escape act as above. A number that names no choice rings the bell.
int DoorLightbarMenu(const DoorLightbar& menu);
