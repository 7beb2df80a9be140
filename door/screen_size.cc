#include "door/door.h"
#include "platform/seam/seam.h"
#include "platform/seam/signals.h"

namespace {

// Takes what the line reports into the record when it is news: a dimension
// the terminal did not give (0) leaves the one the session had.
void TakeLineReport() {
  // A local session has no caller's line: its screen is the sysop's page.
  if (DoorState.BaudRate == 0) return;
  const platform::ScreenSize told = platform::TheLine().CallerScreenSize();
  DoorRecord& s = DoorState;
  if (told.width != s.LineScreenWidth) {
    s.LineScreenWidth = told.width;
    if (told.width > 0) s.ScreenWidth = told.width;
  }
  if (told.height != s.LineScreenHeight) {
    s.LineScreenHeight = told.height;
    if (told.height > 0) s.ScreenHeight = told.height;
  }
}

}  // namespace

DoorScreen DoorScreenSize() {
  // A resize noted since the last wait (a key can wake the wait before the
  // signal's byte is looked at) is read first, so the size is today's.
  platform::ActOnSignals();
  TakeLineReport();
  const DoorRecord& s = DoorState;
  return DoorScreen{s.ScreenWidth > 0 ? s.ScreenWidth : kDefaultScreenWidth,
                    s.ScreenHeight > 0 ? s.ScreenHeight : kDefaultScreenHeight};
}
