#include "door/door.h"
#include "platform/platform.h"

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
  DoorRecord& s = DoorState;
  s.DoorIsOpen = false;
  s.ComPort = 0;
  s.BaudRate = 0;
  s.SecondsLeft = 0;
  s.ReleasePortOnClose = false;
  s.UserName = "";
  s.UserAlias = "";
  s.GraphicsMode = 0;
  // There is no DOS multitasker or SHARE to find here; the process is
  // scheduled by the kernel and files are never opened for writing.
  s.Multitasker = 0;
  s.ShareLoaded = false;
  s.ProgramName = "Door";
  s.ProgramVersion = "0.00";
  s.ProgramAuthor = "Brinvale developers";
  s.ProgramNote = "";
  s.BlinkOn = false;
  s.CountTime = true;
  s.NodeDropFile = false;
  s.DoorError = kDoorOk;
  s.ExitCode = 0;
  s.LocalOutput = true;
  s.LocalInput = true;
  s.IdleLimit = 180;
  s.LastForeground = 0;
  s.ShowNode = false;
  s.NodeNumber = 1;
  s.RemoteOutput = true;
  s.RemoteInput = true;
  s.LocalBell = true;
  s.StatusRowShown = 0;
  s.StatusRow = 25;
  s.StatusLines = 1;
  s.KeepLocalColour = true;
  s.YieldWhenIdle = true;
  s.ShowInfoLine = false;
  s.WaitForKey = true;
  s.IdleWarned = false;
  s.MinuteWarned = false;
  // The sysop's screen is always a colour one.
  s.MonoVideo = false;
  s.StatusBarColour = 27;
  s.StatusLabelColour = 25;
  s.TimeLeftColour = 27;
  s.TimeUpColour = 28;
  s.IdleColour = 27;
  s.IdleWarnColour = 154;
  s.NodeColour = 25;
  s.UserNameColour = 30;
  s.UserAliasColour = 31;
  s.BaudColour = 25;
  s.MultitaskerColour = 25;
  s.GraphicsColour = 25;
  s.InfoLineColour = 27;
  s.LocalKeyFilter = &PassKey;
  s.RemoteKeyFilter = &PassKey;
  s.OnCarrierLost = &CarrierLost;
  s.OnMinuteLeft = &MinuteWarning;
  s.OnDoorClose = &DoNothing;
  s.OnDoorOpen = &DoNothing;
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
