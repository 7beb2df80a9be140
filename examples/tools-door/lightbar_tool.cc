// The lightbar menu: the caller moves the bar with the cursor keys, takes a
// choice with Enter or its hotkey, or leaves with Escape.

#include <string>

#include "kit/kit.h"
#include "tools.h"

void ShowLightbar() {
  NameShownScreen("lightbar menu");
  DoorClearScreen();
  DoorSetColour(0x0F);
  DoorWriteLn("Pick a fruit: Up, Down, Home, End, Enter, a hotkey, or Esc");
  DoorWriteLn("");
  DoorLightbar menu;
  menu.choices = {
      {"[A]pple", 'a'}, {"[B]anana", 'b'},     {"[C]herry", 'c'},
      {"[D]ate", 'd'},  {"[E]lderberry", 'e'},
  };
  menu.column = 3;
  menu.row = 3;
  menu.width = 16;
  menu.colour = 0x1B;
  menu.barColour = 0x3F;
  menu.escape = true;
  const int chosen = DoorLightbarMenu(menu);
  DoorSetColour(0x07);
  DoorWriteLn("");
  if (chosen == kDoorNoChoice) {
    DoorWriteLn("You chose nothing.");
  } else {
    std::string name(menu.choices[static_cast<std::size_t>(chosen)].text);
    name.erase(0, 1);
    name.erase(1, 1);
    DoorWriteLn("You chose: " + name);
  }
  DoorWrite("Press Enter: ");
  DoorAnswer("", '\r');
}
