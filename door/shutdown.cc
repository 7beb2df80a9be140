#include "door/door.h"
#include "door/status_bar.h"
#include "platform/seam/seam.h"

void CloseDoor() {
  const int port = DoorState.ComPort - 1;
  if (DoorState.BaudRate != 0 && DoorState.ReleasePortOnClose) {
    platform::TheLine().FlushOutput(port);
    platform::Delay(500);
    platform::TheLine().Deinitialise(port);
  }
  ClearStatusBar();
  platform::Page().SetForeground(7);
  DoorState.OnDoorClose();
  platform::EndProcess(DoorState.ExitCode);
}
