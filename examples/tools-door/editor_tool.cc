// The message editor: the caller answers a note from the sysop, under a
// quote of it, and sees what the door got.

#include <string>

#include "kit/kit.h"
#include "tools.h"

void ShowEditor() {
  NameShownScreen("message editor");
  DoorEditorField field;
  field.maxLines = 20;
  field.initial = {"> Welcome to the tools door! Reply below the quote;",
                   "> the help line at the top names the keys."};
  const DoorEditorText text = DoorEditMessage(field);
  if (!text.saved) {
    DoorWriteLn("Message aborted: nothing kept.");
  } else {
    DoorWriteLn("Your message, " + IntToText(static_cast<std::int32_t>(text.lines.size())) +
                " lines:");
    for (const std::string& line : text.lines) DoorWriteLn("| " + line);
  }
  DoorWrite("Press a key: ");
  DoorReadKey();
  DoorWriteLn("");
}
