// Windows over the screen: a framed window, a pop-up menu stacked on it and
// a message box, each giving back what was under it as it closes.

#include <string>

#include "kit/kit.h"
#include "tools.h"

void ShowWindows() {
  NameShownScreen("windows");
  DoorClearScreen();
  for (int row = 1; row <= 12; ++row) {
    DoorSetColour(static_cast<std::uint8_t>(row % 2 == 0 ? 0x02 : 0x06));
    DoorWriteLn("Behind the windows: row " + TwoDigits(row) + " of the screen they give back.");
  }
  DoorSetColour(0x07);
  DoorWriteLn("");
  DoorWindowFrame outer;
  outer.column = 10;
  outer.row = 2;
  outer.width = 40;
  outer.height = 8;
  outer.lines = kDoorDoubleLine;
  outer.title = "A window";
  const DoorWindowInside inside = DoorOpenWindow(outer);
  if (inside.open) {
    DoorGotoXY(static_cast<std::uint8_t>(inside.column + 1), inside.row);
    DoorWrite("Text in a window.");
  }
  DoorWindowFrame popUp;
  popUp.column = 30;
  popUp.row = 5;
  popUp.title = "Colour";
  popUp.frameColour = 0x4F;
  popUp.titleColour = 0x4E;
  DoorLightbar colours;
  colours.choices = {{"Red", 'r'}, {"Green", 'g'}, {"Blue", 'b'}};
  colours.colour = 0x4F;
  colours.barColour = 0x70;
  colours.escape = true;
  colours.prompt = "Colour: ";
  const int chosen = DoorPopUpMenu(popUp, colours);
  const std::string picked =
      chosen == kDoorNoChoice ? std::string("no colour")
                              : std::string(colours.choices[static_cast<std::size_t>(chosen)].text);
  DoorWindowFrame box;
  box.column = 20;
  box.row = 7;
  box.title = "Message";
  const std::string text = "You picked " + picked + ".\nPress a key.";
  DoorMessageBox(box, text);
  DoorCloseWindow();
  DoorGotoXY(1, 14);
  DoorSetColour(0x07);
  DoorWriteLn("Picked: " + picked + "; the windows are gone.");
  DoorWrite("Press Enter: ");
  DoorAnswer("", '\r');
}
