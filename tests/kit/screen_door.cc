// A door on the kit that tells the caller's screen size as the kit knows it,
// before each key it waits for: "f" sends the display file named by its first
// argument with a pause every screen, "i" takes a line of input of up to 200
// characters, "q" ends it, any other key tells the size again.

#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

void Body(const std::vector<std::string>& arguments) {
  for (;;) {
    const DoorScreen size = DoorScreenSize();
    DoorWriteLn("Screen " + IntToText(size.width) + "x" + IntToText(size.height));
    DoorWrite("Key: ");
    const DoorKey key = DoorReadKey();
    DoorWriteLn("");
    if (key.IsCharacter('q')) return;
    if (key.IsCharacter('f') && !arguments.empty()) {
      DisplayFileOptions options;
      options.pause = true;
      DoorSendFile(arguments.front(), options);
    } else if (key.IsCharacter('i')) {
      DoorLineField field;
      field.maxLength = 200;
      DoorWrite("Name: ");
      const std::string name = DoorInputLine(field);
      DoorWriteLn("Got " + IntToText(static_cast<std::int32_t>(name.size())) + " characters");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  KitDoor door;
  door.name = "Screen Door";
  door.command = "screen-door";
  door.version = "1.0";
  door.about = "Tells the caller's screen size.\n";
  door.body = &Body;
  return RunKitDoor(argc, argv, door);
}
