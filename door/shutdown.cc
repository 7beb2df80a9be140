#include "door/door.h"
#include "platform/seam/seam.h"

void CloseDoor() {
  const int port = DoorState.ComPort - 1;
  if (DoorState.BaudRate != 0 && DoorState.ReleasePortOnClose) {
    platform::TheLine().FlushOutput(port);
    platform::Delay(500);
    platform::TheLine().Deinitialise(port);
  }
  const std::string blank = Replicate(80, " ");
  if (DoorState.StatusRow > 0) PutScreenText(1, DoorState.StatusRow, blank, 7);
  if (DoorState.ShowInfoLine && DoorState.StatusRow == 25) PutScreenText(1, 24, blank, 7);
  platform::Page().SetForeground(7);
  DoorState.OnDoorClose();
  platform::EndProcess(DoorState.ExitCode);
}
