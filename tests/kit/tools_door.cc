// A door on the kit for the end-to-end tests of its text tools: it says who
// the drop file brought, writes UTF-8 source text plainly and in colour
// codes, sends the display file named by its first argument (pausing every
// screen when the second is "pause"), says how that ended and waits for a
// key.

#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

void Body(const std::vector<std::string>& arguments) {
  DoorWriteLn("Caller: " + DoorState.UserName.str() + " on node " +
              IntToText(DoorState.NodeNumber) + ", " + TimeLeftText() + " left");
  DoorWriteLnUtf8("Source: Café ─ │ ½ “ok”");
  CodeWriteLnUtf8("`$Gelb `!Türkis`7");
  if (!arguments.empty()) {
    DisplayFileOptions options;
    options.pause = arguments.size() > 1 && arguments[1] == "pause";
    options.screenRows = 4;
    switch (DoorSendFile(arguments.front(), options)) {
      case DisplayEnd::kShown:
        DoorWriteLn("[shown]");
        break;
      case DisplayEnd::kStopped:
        DoorWriteLn("[stopped]");
        break;
      case DisplayEnd::kNotFound:
        DoorWriteLn("[not found]");
        break;
    }
  }
  DoorWrite("Press a key: ");
  DoorGetKey();
  DoorWriteLn("");
}

}  // namespace

int main(int argc, char** argv) {
  KitDoor door;
  door.name = "Tools Door";
  door.command = "kit-tools-door";
  door.version = "1.0";
  door.about = "Shows the kit's text tools to the caller.\n";
  door.body = &Body;
  return RunKitDoor(argc, argv, door);
}
