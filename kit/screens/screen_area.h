#pragma once

// The part of the caller's screen that the kit's drawn tools may use, shared
// by the lightbar and the windows. Not installed: a door never needs it.

#include <algorithm>

#include "door/door.h"
#include "platform/seam/seam.h"

namespace kit_area {

// The last column a drawn row may reach: the one before the caller's last
// (and the page's), so that a character written there never wraps or
// scrolls either screen.
inline int LastColumn() {
  return std::max(std::min(DoorScreenSize().width, page::TextPage::kColumns) - 1, 1);
}

// The last row: the caller's, within the sysop's page window.
inline int LastRow() {
  const page::TextPage& page = platform::Page();
  const int pageRows = page.WindowBottom() - page.WindowTop() + 1;
  return std::max(std::min(DoorScreenSize().height, pageRows), 1);
}

}  // namespace kit_area
