// A door on the kit that shows each key press it reads by name, for the
// tests that press keys at a kit door: "q" ends it.

#include <cstdio>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

void ShowKeys(const std::vector<std::string>&) {
  DoorWriteLn("Press keys; q ends.");
  for (;;) {
    DoorKey key = DoorReadKey();
    char code[8];
    std::snprintf(code, sizeof code, "%02X", key.code);
    DoorWriteLn("key [" + DoorKeyText(key) + "] code " + code);
    if (key.IsCharacter('q')) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  KitDoor door;
  door.name = "Key Door";
  door.command = "key-door";
  door.version = "1.0";
  door.about = "Shows each key press by name.\n";
  door.body = &ShowKeys;
  return RunKitDoor(argc, argv, door);
}
