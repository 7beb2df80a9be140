#pragma once

// Framed windows on the caller's screen that give back what was under them
// when they close. The kit keeps a copy of what the caller was sent (the
// sysop's page), and a window closing writes those cells back to both
// screens. Windows stack: each close gives back what was under the last one
// opened. They need cursor control: in plain text no window is drawn, and
// the pop-up menu and the message box take their plain forms.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/door.h"
#include "kit/screens/lightbar.h"

enum DoorFrameLines : std::uint8_t { kDoorSingleLine, kDoorDoubleLine };

struct DoorWindowFrame {
  // The frame's top-left corner on the caller's screen (1-based).
  std::uint8_t column = 1;
  std::uint8_t row = 1;
  // The frame's outer size, the frame included; at least 2 by 2. 0 for the
  // pop-up menu and the message box: what their contents need. A window
  // that would run off the screen is moved left or up; one larger than the
  // screen is cut. Like every row the kit draws it stops before the
  // caller's last column.
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  DoorFrameLines lines = kDoorSingleLine;
  // In the middle of the top line, between blanks; cut to fit.
  std::string_view title;
  std::uint8_t frameColour = 0x1F;
  std::uint8_t titleColour = 0x1E;
  std::uint8_t insideColour = 0x17;
};

// The inside of an open window, for the door to write in with DoorGotoXY.
struct DoorWindowInside {
  bool open = false;
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
};

// Draws the frame with its inside cleared in insideColour and leaves the
// cursor in the inside's top-left corner, in that colour. Gives open false,
// drawing nothing, in plain text (DoorError kNeedsAnsiOrAvatar) and when
// the door is not open.
DoorWindowInside DoorOpenWindow(const DoorWindowFrame& frame);
// Closes the window opened last: what was under it comes back on the
// caller's screen and the sysop's page, and the cursor and colour are again
// those from before it opened. False when no window is open.
bool DoorCloseWindow();
std::size_t DoorWindowsOpen();

// A lightbar menu in a window: the frame's width and height 0 fit the
// choices, and the menu's own column, row, width and rows are those of the
// window's inside. Gives what DoorLightbarMenu gives, once the window has
// closed. In plain text: the frame's title on a line, then the numbered list.
int DoorPopUpMenu(const DoorWindowFrame& frame, const DoorLightbar& menu);

// A window holding `text` (lines end in '\n', code page 437), a blank
// column either side, that waits for a key and closes. Gives the key. In
// plain text: the title and the text as lines, then the wait.
DoorKey DoorMessageBox(const DoorWindowFrame& frame, std::string_view text);
