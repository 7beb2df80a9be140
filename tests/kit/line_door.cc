// A door on the kit that asks for a line of input, a yes or no and a choice
// from a menu, and shows what it got of each, for the tests of what the
// caller sees and what the door gets while the kit writes into the screen.

#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

void Ask(const std::vector<std::string>&) {
  DoorSetColour(0x0E);
  DoorWrite("Name: ");
  DoorSetColour(0x0F);
  DoorLineField field;
  field.maxLength = 20;
  const std::string name = DoorInputLine(field);
  DoorSetColour(0x07);
  DoorWriteLn("got [" + name + "]");
  DoorWrite("Again? (Y/n) ");
  const char again = DoorAnswer("YN", 'Y');
  DoorWriteLn(std::string(1, again));
  const char pick = DoorMenu("[1] One  [2] Two\nPick: ", "12");
  DoorWriteLn(std::string(1, pick));
  DoorWriteLn("done");
}

}  // namespace

int main(int argc, char** argv) {
  KitDoor door;
  door.name = "Line Door";
  door.command = "line-door";
  door.version = "1.0";
  door.about = "Asks for a line, a yes or no and a pick, and shows each.\n";
  door.body = &Ask;
  return RunKitDoor(argc, argv, door);
}
