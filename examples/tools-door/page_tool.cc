// Chat and page: the caller pages the sysop, who answers with the chat key
// (F4, on the local keyboard or in `brinvale watch N --keys`).

#include "kit/kit.h"
#include "tools.h"

void ShowPage() {
  NameShownScreen("page the sysop");
  DoorWriteLn("The sysop's F4 starts a chat at any prompt; here you may call for one.");
  if (DoorPageSysop(30)) {
    DoorWriteLn("Thanks for chatting: your time did not run meanwhile.");
  } else {
    DoorWriteLn("Leave a message with the editor instead.");
  }
  DoorWrite("Press a key: ");
  DoorReadKey();
  DoorWriteLn("");
}
