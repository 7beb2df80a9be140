#include "door/door.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::int32_t kMostSeconds = 60000;
constexpr std::int32_t kSecondsWhenCut = 59999;  // reads 999:59 on the bar
constexpr int kOpeningWaitMs = 1000;

void ShowDriver(platform::Line& line, int driverPort) {
  DoorRecord& s = DoorState;
  s.FossilId = line.DriverInfo(driverPort);
  if (s.StatusRow != 0) {
    PutScreenText(1, s.StatusRow, PadRight(" Driver: " + s.FossilId.str(), 80), s.StatusBarColour);
  }
}

}  // namespace

void DoorDefaults() {
  platform::Page().SetAttribute(7);
  // Every field from the record's own initialisers, even those a session left
  // behind, and then what a door is called before the program names itself.
  DoorState = DoorRecord{};
  DoorRecord& s = DoorState;
  s.ProgramName = "Door";
  s.ProgramVersion = "0.00";
  s.ProgramAuthor = "Brinvale developers";
}

void InitDoor(std::int32_t port, std::int32_t baud, std::string_view name, std::string_view alias,
              std::int32_t seconds, std::uint8_t graphics, std::uint8_t row) {
  DoorRecord& s = DoorState;
  s.OnDoorOpen();
  s.StatusRow = row;
  s.ComPort = port < 1 ? 1 : port;
  s.BaudRate = baud;
  s.ReleasePortOnClose = true;
  s.DoorIsOpen = true;
  if (s.BaudRate != 0) {
    const int driverPort = s.ComPort - 1;
    DrawStatusLine();
    if (s.StatusRow != 0) {
      PutScreenText(1, s.StatusRow, PadRight(" Initializing Fossil Communications Driver... ", 80),
                    s.StatusBarColour);
    }
    s.LocalBell = false;
    platform::Line& line = platform::TheLine();
    const bool present = line.Initialise(driverPort);
    if (present) {
      ShowDriver(line, driverPort);
    } else {
      s.DoorError = kNoFossilDriver;
    }
    // A line that asked the caller's terminal what it shows takes the answer
    // within this same second, which then completes the identification.
    int waited = 0;
    if (line.AskingUntilMs() >= 0) {
      waited = platform::AwaitLineAnswer(kOpeningWaitMs);
      if (present) ShowDriver(line, driverPort);
    }
    platform::Delay(kOpeningWaitMs - waited);  // so the sysop can read the message
  }
  s.UserName = name;
  s.UserAlias = alias;
  s.GraphicsMode = graphics;
  s.SecondsLeft = seconds > kMostSeconds ? kSecondsWhenCut : seconds;
  s.LastClock = ClockSeconds();
  s.OpenedClock = s.LastClock;
  s.IdleSeconds = 0;
  DrawStatusLine();
}

void OpenDoor(std::uint8_t row) {
  InitDoor(DoorState.ComPort, DoorState.BaudRate, DoorState.UserName, DoorState.UserAlias,
           DoorState.SecondsLeft, DoorState.GraphicsMode, row);
}
