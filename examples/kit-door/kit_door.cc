// A small door on the Brinvale door kit: it greets the caller by name, shows
// the time left, asks one question with a one-key answer, answers it and
// ends. The kit gives it the drop files, every transport, the sysop's screen
// with its status bar, watching, and the options every door takes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/kit.h"

namespace {

// --question=TEXT: what to ask instead of the door's own question.
std::string question = "Do you like this BBS?";

bool TakeOption(std::string_view name, std::optional<std::string_view> value, std::string& error) {
  if (name != "question") return false;
  if (!value || value->empty()) {
    error = "--question needs a text, as in --question=Tea?";
  } else {
    question = std::string(*value);
  }
  return true;
}

// Waits for Y or N in either case and gives it upper case; other keys are
// passed over so a stray key does not answer for the caller.
char AskYesOrNo() {
  for (;;) {
    std::uint8_t key = DoorGetKey();
    if (key == 'y' || key == 'Y') return 'Y';
    if (key == 'n' || key == 'N') return 'N';
  }
}

void Greet(const std::vector<std::string>& arguments) {
  const bool colour = DoorState.GraphicsMode != kPlainText;
  DoorClearScreen();
  if (colour) DoorSetColour(0x0E);
  DoorWriteLn("Hello, " + DoorState.UserName.str() + "!");
  if (colour) DoorSetColour(0x07);
  DoorWriteLn("You have " + TimeLeftText() + " left on this call.");
  if (!arguments.empty()) DoorWriteLn("The BBS passed: " + arguments.front());
  DoorWriteLn("");
  // The sysop's list of nodes shows where the caller is.
  NameShownScreen("question");
  DoorWrite(question + " (Y/N) ");
  char answer = AskYesOrNo();
  DoorWriteLn(std::string(1, answer));
  if (colour) DoorSetColour(0x0B);
  DoorWriteLn(answer == 'Y' ? "Glad to hear it. Come back soon!"
                            : "Sorry to hear that. Tell the sysop why!");
  if (colour) DoorSetColour(0x07);
  DoorWriteLn("Returning you to the BBS...");
}

}  // namespace

int main(int argc, char** argv) {
  KitDoor door;
  door.name = "Kit Door";
  door.command = "kit-door";
  door.version = "1.0";
  door.about =
      "Greets the caller, shows the time left and asks one question.\n"
      "ARGUMENTS after the drop path are shown to the caller.\n";
  door.options = "  --question=TEXT        ask TEXT instead of the door's own question\n";
  door.dropFiles = kDoor32Sys | kDorinfo1Def;
  door.option = &TakeOption;
  door.body = &Greet;
  return RunKitDoor(argc, argv, door);
}
