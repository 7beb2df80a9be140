// A door on the kit whose caller pages the sysop as soon as it opens, for the
// end-to-end tests of the page and the chat: it says whether the sysop
// answered and then waits for a key.

#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

void Page(const std::vector<std::string>& arguments) {
  NameShownScreen("lobby");
  const int seconds = arguments.empty() ? 20 : std::stoi(arguments.front());
  const bool answered = DoorPageSysop(seconds);
  DoorWriteLn(answered ? "[answered]" : "[unanswered]");
  DoorWrite("Press a key: ");
  DoorReadKey();
  DoorWriteLn("");
}

}  // namespace

int main(int argc, char** argv) {
  KitDoor door;
  door.name = "Chat Door";
  door.command = "chat-door";
  door.version = "1.0";
  door.about = "Pages the sysop and says whether the sysop answered.\n";
  door.body = &Page;
  return RunKitDoor(argc, argv, door);
}
