// A door on the Brinvale door kit that shows its larger tools one by one:
// the caller picks a tool from a menu, tries it and comes back to the menu
// until Q. Each tool's part is a file of its own beside this one.

#include <string>
#include <vector>

#include "kit/kit.h"
#include "tools.h"

namespace {

// The tools, in the menu's order.
const std::vector<ToolEntry>& Tools() {
  static const std::vector<ToolEntry> tools = {
      {'L', "a lightbar menu", &ShowLightbar},
      {'W', "windows that give back what was under them", &ShowWindows},
      {'E', "a message editor", &ShowEditor},
      {'P', "page the sysop for a chat", &ShowPage},
      {'N', "data the nodes share", &ShowSharedData},
      {'T', "a file transfer", &ShowTransfer},
  };
  return tools;
}

void Menu(const std::vector<std::string>& /*arguments*/) {
  for (;;) {
    NameShownScreen("tools menu");
    DoorClearScreen();
    std::string text = "The kit's tools\n\n";
    std::string keys;
    for (const ToolEntry& tool : Tools()) {
      text += std::string("  [") + tool.key + "] " + tool.title + "\n";
      keys += tool.key;
    }
    text += "  [Q] back to the BBS\n\nYour choice: ";
    keys += 'Q';
    const char choice = DoorMenu(text, keys);
    if (DoorState.DoorError != kDoorOk || choice == 'Q' || choice == 0) break;
    DoorWriteLn(std::string(1, choice));
    for (const ToolEntry& tool : Tools()) {
      if (tool.key == choice) tool.show();
    }
  }
  DoorWriteLn("Returning you to the BBS...");
}

}  // namespace

int main(int argc, char** argv) {
  KitDoor door;
  door.name = "Tools Door";
  door.command = "tools-door";
  door.version = "1.0";
  door.about = "Shows the door kit's larger tools, one at a time, from a menu.\n";
  door.body = &Menu;
  return RunKitDoor(argc, argv, door);
}
