// A door on the kit that has its caller write a message under a quote and
// shows, line by line, what it got, for the end-to-end tests of the editor.

#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

void Write(const std::vector<std::string>&) {
  DoorEditorField field;
  field.maxLines = 10;
  field.width = 30;
  field.initial = {"> Is anyone there?"};
  const DoorEditorText text = DoorEditMessage(field);
  DoorWriteLn(text.saved ? "saved" : "aborted");
  for (const std::string& line : text.lines) DoorWriteLn("[" + line + "]");
  DoorWriteLn("done");
}

}  // namespace

int main(int argc, char** argv) {
  KitDoor door;
  door.name = "Editor Door";
  door.command = "editor-door";
  door.version = "1.0";
  door.about = "Has the caller write a message and shows what it got.\n";
  door.body = &Write;
  return RunKitDoor(argc, argv, door);
}
