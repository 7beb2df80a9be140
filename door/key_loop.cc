#include "door/key_loop.h"

#include <algorithm>

#include "door/door.h"
#include "door/seconds_left.h"
#include "door/status_bar.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::uint8_t kWarningColour = 12;  // light red on black
constexpr std::int32_t kWarningSeconds = 60;

bool CarrierPresent() {
  return platform::TheLine().Status(DoorState.ComPort - 1).carrier;
}

std::int32_t Wrapped(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

// Seconds that have passed since the loop last charged the clock. The status
// bar shows the second it is in, while the guards go by what was charged.
std::int32_t UnchargedSeconds() {
  const DoorRecord& s = DoorState;
  if (!s.CountTime) return 0;
  return Wrapped(static_cast<std::uint32_t>(ClockSeconds()) -
                 static_cast<std::uint32_t>(s.LastClock));
}

// A filter that changed a key's code makes it the key of that code.
codec::KeyPress Filtered(const codec::KeyPress& key, std::uint8_t code) {
  if (code == key.code) return key;
  return key.extended ? codec::ScanCodeKey(code) : codec::CharacterKey(code);
}

// One key press read whole from the sysop's keyboard or the caller's line,
// through the side's key filter; gives the byte the loop counts as the key
// (0: none).
std::uint8_t TakeLocalKeyPress(codec::KeyPress& press) {
  const codec::KeyPress key = platform::TheKeyboard().ReadKeyPress();
  if (key.code == 0) return 0;
  // The filter sees the bytes DoorGetKey would give it: an extended key's 0
  // first, then its code.
  if (key.extended) (void)DoorState.LocalKeyFilter(0);
  const std::uint8_t code = DoorState.LocalKeyFilter(key.code);
  if (code != 0) press = Filtered(key, code);
  return code;
}

std::uint8_t TakeRemoteKeyPress(codec::KeyPress& press) {
  const codec::KeyPress key = platform::TheLine().ReceiveKey(DoorState.ComPort - 1);
  const std::uint8_t code = DoorState.RemoteKeyFilter(key.code);
  if (code != 0) press = Filtered(key, code);
  return code;
}

}  // namespace

// Whole seconds the loop may sleep before a guard has something to do: each
// guard acts after the wait that follows the charge reaching its figure, so
// the loop wakes at that charge and then once more a second later, exactly
// as a wait of one second at a time would. Worked in 64 bits: a drop file may
// leave the time left at either end of its range, and a clock that went back
// the idle count there too.
int SecondsToNextGuard() {
  constexpr std::int64_t kLongest = 3600;
  const DoorRecord& s = DoorState;
  if (!s.CountTime) return kLongest;
  std::int64_t next = kLongest;
  auto until = [&](std::int64_t reached, bool due) {
    if (due) {
      next = 1;
    } else if (reached > 0) {
      next = std::min(next, reached);
    }
  };
  const std::int64_t left = s.SecondsLeft;
  const std::int64_t idle = s.IdleSeconds;
  until(left - kWarningSeconds, left <= kWarningSeconds && !s.MinuteWarned);
  until(left, left <= 0);
  if (s.IdleLimit != 0) {
    const std::int64_t threshold = static_cast<std::uint16_t>(s.IdleLimit - kWarningSeconds);
    until(threshold - idle, idle >= threshold && !s.IdleWarned);
    until(std::int64_t{s.IdleLimit} - idle, idle >= s.IdleLimit);
  }
  return static_cast<int>(std::max<std::int64_t>(next, 1));
}

namespace {

void ShowIdleFigure() {
  DoorRecord& s = DoorState;
  if (s.IdleLimit == 0) return;
  // Signed comparisons: a clock that went back makes IdleSeconds negative,
  // which counts as less idle time.
  if (s.IdleSeconds >= static_cast<std::int32_t>(s.IdleLimit)) {
    s.OnIdleTimeout();
    if (s.IdleSeconds >= static_cast<std::int32_t>(s.IdleLimit)) IdleTimeout();
  }
  // Done in 16 unsigned bits: below a 60 s limit the threshold wraps far above
  // the limit, so there is no warning at all.
  const auto threshold = static_cast<std::uint16_t>(s.IdleLimit - kWarningSeconds);
  const std::int32_t shown = HeldSeconds(std::int64_t{s.IdleSeconds} + UnchargedSeconds());
  const bool warning = s.IdleSeconds >= static_cast<std::int32_t>(threshold);
  DrawIdleFigure(shown, warning);
  if (warning) {
    if (!s.IdleWarned) {
      DoorWrite("\x07\x07");
      platform::Delay(500);
      DoorWrite("\x07");
      s.IdleWarned = true;
    }
  }
}

void CheckTimeLeft() {
  DoorRecord& s = DoorState;
  if (s.SecondsLeft <= 0) {
    DrawTimeUpFigure(s.SecondsLeft);
    s.OnTimeUp();
    if (s.SecondsLeft <= 0) TimeLimitExceeded();
  }
  if (s.SecondsLeft <= kWarningSeconds) {
    if (!s.MinuteWarned) s.OnMinuteLeft();
  } else {
    s.MinuteWarned = false;
  }
  // The next charge ends the session below zero; until then it shows none.
  DrawTimeLeftFigure(HeldSeconds(std::int64_t{s.SecondsLeft} - UnchargedSeconds()));
}

}  // namespace

std::uint8_t DoorGetKey() {
  return DoorGetKeyPress(nullptr);
}

std::uint8_t DoorGetKeyPress(codec::KeyPress* press) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return 0;
  DoorRecord& s = DoorState;
  s.OnKeyWait();
  std::uint8_t key = 0;
  s.IdleWarned = false;
  do {
    std::int32_t now = ClockSeconds();
    std::int32_t elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                                     static_cast<std::uint32_t>(s.LastClock));
    s.LastClock = now;
    if (s.CountTime) {
      // Held, not wrapped: a time left far below zero stays used up.
      s.SecondsLeft = HeldSeconds(std::int64_t{s.SecondsLeft} - elapsed);
      s.IdleSeconds = HeldSeconds(std::int64_t{s.IdleSeconds} + elapsed);
    }

    bool waiting = DoorKeyWaiting();
    bool idle = !waiting;
    if (waiting) {
      if (platform::TheKeyboard().KeyPressed() && s.LocalInput) {
        key = press != nullptr ? TakeLocalKeyPress(*press)
                               : s.LocalKeyFilter(platform::TheKeyboard().ReadKey());
        s.IdleSeconds = 0;
      } else if (s.BaudRate != 0 && s.RemoteInput && RemoteCharWaiting()) {
        // Only when a character is really there: a refused local key must
        // never leave the loop blocked in a receive.
        key = press != nullptr ? TakeRemoteKeyPress(*press)
                               : s.RemoteKeyFilter(platform::TheLine().Receive(s.ComPort - 1));
        // A byte that is no key is not the caller at the keyboard: a stream
        // of them neither keeps the session alive nor the loop from waiting.
        if (key != 0) s.IdleSeconds = 0;
        idle = key == 0;
      }
    }
    if (idle && s.YieldWhenIdle) YieldTimeSlice();

    // A guard that writes moves the cursor away from whatever the door had
    // at it, or says so when the sysop's screen does not show it.
    const page::TextPage& page = platform::Page();
    const std::uint32_t notes = s.NotesShown;
    const int column = page.WhereX();
    const int row = page.WhereY();
    ShowIdleFigure();
    CheckTimeLeft();
    if (s.BaudRate != 0 && !CarrierPresent()) s.OnCarrierLost();
    if (s.NotesShown == notes && (page.WhereX() != column || page.WhereY() != row)) {
      ++s.NotesShown;
    }
    if (s.NotesShown != notes) s.OnNoteShown();
  } while (key == 0 && s.WaitForKey);
  return key;
}

bool DoorKeyWaiting() {
  if (platform::TheKeyboard().KeyPressed()) return true;
  return RemoteCharWaiting();
}

bool RemoteCharWaiting() {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return false;
  if (DoorState.BaudRate == 0) return false;
  return platform::TheLine().Status(DoorState.ComPort - 1).dataReady;
}

std::int32_t ClockSeconds() {
  return platform::TheClock().Seconds();
}

void YieldTimeSlice() {
  // A door that asked not to wait for a key gets the loop back each second.
  platform::IdleWait(DoorState.WaitForKey ? SecondsToNextGuard() : 1);
}

std::string TimeLeftText() {
  std::int32_t left = DoorState.SecondsLeft;
  std::uint32_t magnitude =
      left < 0 ? 0u - static_cast<std::uint32_t>(left) : static_cast<std::uint32_t>(left);
  auto two = [](std::uint32_t value) { return TwoDigits(static_cast<std::int32_t>(value)); };
  return std::string(left < 0 ? "-" : "") + two(magnitude / 3600) + ":" +
         two((magnitude % 3600) / 60) + ":" + two(magnitude % 60);
}

std::int32_t SecondsLeftNow() {
  const std::int32_t left = HeldSeconds(std::int64_t{DoorState.SecondsLeft} - UnchargedSeconds());
  // As on the status bar: the next charge ends the session below zero.
  return DoorState.SecondsLeft > 0 && left < 0 ? 0 : left;
}

std::int32_t IdleSecondsNow() {
  return HeldSeconds(std::int64_t{DoorState.IdleSeconds} + UnchargedSeconds());
}

namespace {

// How long the door has been open, read now, as m:ss for the log's account
// of an end: the last charge may lie a long sleep back, before whatever woke
// the wait.
std::string SessionLength() {
  std::int32_t length = Wrapped(static_cast<std::uint32_t>(ClockSeconds()) -
                                static_cast<std::uint32_t>(DoorState.OpenedClock));
  return MinutesSeconds(length < 0 ? 0 : length);
}

}  // namespace

void IdleTimeout() {
  DoorSetColour(kWarningColour);
  DoorWriteLn("\r\n* Keyboard inactivity timeout!", 1);
  platform::ShowForSysop("* Keyboard inactivity timeout!");
  platform::LogForSysop("keyboard inactivity timeout after " + SessionLength());
  CloseDoor();
}

void TimeLimitExceeded() {
  DoorSetColour(kWarningColour);
  DoorWriteLn(TimeLeftText(), 1);
  DoorWriteLn("\r\n* Daily time limit has been exceeded!", 1);
  platform::ShowForSysop("* Daily time limit has been exceeded!");
  platform::LogForSysop("daily time limit exceeded after " + SessionLength());
  CloseDoor();
}

void MinuteWarning() {
  DoorWrite("\x07\x07");
  std::uint8_t attribute = platform::Page().Attribute();
  DoorSetColour(kWarningColour);
  DoorWriteLn("\r\n* You have less then 1 minute left online!", 1);
  DoorSetColour(attribute);
  DoorState.MinuteWarned = true;
  ++DoorState.NotesShown;
}

void CarrierLost() {
  DoorState.ReleasePortOnClose = false;
  page::TextPage& page = platform::Page();
  page.SetForeground(kWarningColour);
  page.WriteLine("\r\n* Lost Carrier!");
  platform::ShowForSysop("* Lost Carrier!");
  platform::LogForSysop("lost carrier after " + SessionLength());
  CloseDoor();
}
