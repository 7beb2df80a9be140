// A small door on the Brinvale door kit: a one-question poll. It greets the
// caller, shows the words the BBS passed and a news file, takes a line of
// input, a yes-or-no answer and a choice from a menu, and logs the vote. The
// kit gives it the drop files, every transport, the sysop's screen with its
// status bar and keys, watching, and the options every door takes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/kit.h"

namespace {

// --question=TEXT: what to ask instead of the door's own question.
std::string question = "Do you like this BBS?";
// --news=NAME: the display file shown before the poll (NAME.ANS, NAME.AVT
// or NAME.ASC, as the caller's emulation takes it), found in the door's
// directory and never outside it, so that a name given by someone other than
// the sysop shows none of the machine's other files.
std::string news = "NEWS";

bool TakeOption(std::string_view name, std::optional<std::string_view> value, std::string& error) {
  std::string* text = name == "question" ? &question : name == "news" ? &news : nullptr;
  if (text == nullptr) return false;
  if (!value || value->empty()) {
    error = "--" + std::string(name) + " needs a text, as in --" + std::string(name) + "=X";
  } else {
    *text = std::string(*value);
  }
  return true;
}

// Set before the door opens, so it runs as the door opens.
void Opened() {
  DoorLog("opened with " + TimeLeftText() + " left");
}

void Colour(std::uint8_t attribute) {
  if (DoorState.GraphicsMode != kPlainText) DoorSetColour(attribute);
}

void Poll(const std::vector<std::string>& arguments) {
  DoorClearScreen();
  Colour(0x0E);
  DoorWriteLn("Hello, " + DoorState.UserName.str() + "!");
  Colour(0x07);
  DoorWriteLn("You have " + TimeLeftText() + " left on this call.");
  for (const std::string& argument : arguments) DoorWriteLn("The BBS passed: " + argument);
  DoorSendFileIn(".", news);
  DoorWriteLn("");
  // The sysop's list of nodes shows where the caller is.
  NameShownScreen("question");

  DoorWrite("Your handle for the poll: ");
  DoorLineField field;
  field.maxLength = 20;
  field.initial = DoorState.UserAlias.str();
  const std::string handle = DoorInputLine(field);

  DoorWrite(question + " (Y/n) ");
  const char answer = DoorAnswer("YN", 'Y');
  DoorWriteLn(std::string(1, answer));
  Colour(0x0B);
  DoorWriteLn(answer == 'Y' ? "Glad to hear it. Come back soon!"
                            : "Sorry to hear that. Tell the sysop why!");
  Colour(0x07);

  const char stars = DoorMenu("How many stars?\n  [1] one  [2] two  [3] three\nStars: ", "123");
  DoorWriteLn(std::string(1, stars));
  DoorLog(handle + " answered " + std::string(1, answer) + " and gave " + std::string(1, stars) +
          " stars");
  DoorWriteLn("Returning you to the BBS...");
}

}  // namespace

int main(int argc, char** argv) {
  KitDoor door;
  door.name = "Kit Door";
  door.command = "kit-door";
  door.version = "1.0";
  door.about =
      "A one-question poll: greets the caller, shows a news file, asks for a\n"
      "handle, a yes or no and a number of stars, and logs the vote.\n"
      "Each of the ARGUMENTS after the drop path is shown to the caller on a\n"
      "line of its own.\n";
  door.options =
      "  --question=TEXT        ask TEXT instead of the door's own question\n"
      "  --news=NAME            the display file shown before the poll (default\n"
      "                         NEWS: NEWS.ANS, NEWS.AVT or NEWS.ASC), in the\n"
      "                         door's directory: no '..', absolute name or link out\n";
  // Every drop file the kit reads: BBSDEV.DRP, DOOR32.SYS, DOOR.SYS (which
  // most Linux BBSes write), CHAIN.TXT, DORINFOn.DEF for --node=N, and
  // DORINFO1.DEF.
  door.dropFiles = kEveryDropFile;
  door.option = &TakeOption;
  door.prepare = [] { DoorState.OnDoorOpen = &Opened; };
  door.body = &Poll;
  return RunKitDoor(argc, argv, door);
}
