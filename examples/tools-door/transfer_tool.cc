// A file transfer: the door hands the caller's line to lrzsz's sz to send a
// file of the door's directory, or to rz to take one into UPLOADS/.

#include <string>

#include "kit/kit.h"
#include "tools.h"

namespace {

const char* const kOffered = "OFFER.BIN";
const char* const kUploads = "UPLOADS";

void Tell(const DoorProgramRun& run) {
  if (!run.started) {
    DoorWriteLn("The transfer could not start: " + run.why);
  } else {
    DoorWriteLn("The transfer ended with code " + std::to_string(run.exitCode) + ".");
  }
}

}  // namespace

void ShowTransfer() {
  NameShownScreen("file transfer");
  DoorClearScreen();
  const char choice = DoorMenu("File transfer (ZMODEM)\n\n  [D] download " + std::string(kOffered) +
                                   "\n  [U] upload a file\n  [Q] back\n\nTransfer: ",
                               "DUQ");
  if (DoorState.DoorError != kDoorOk || choice == 'Q' || choice == 0) return;
  DoorWriteLn(std::string(1, choice));
  if (choice == 'D') {
    DoorWriteLn("Start your ZMODEM download now.");
    Tell(DoorRunProgram("sz", {"-q", kOffered}));
  } else {
    DoorWriteLn("Start your ZMODEM upload now.");
    Tell(DoorRunProgram("rz", {"-q", "-E"}, kUploads));
  }
}
