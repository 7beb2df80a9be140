#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/text.h"

// The door layer: one session record, a fixed set of operations, and hooks
// through which the program may change what happens on a key, at the last
// minute, on carrier loss and at opening and closing. Each part below is
// implemented in the door/ source it names.

using KeyHook = std::uint8_t (*)(std::uint8_t key);
using EventHook = void (*)();

enum DoorErrorCode : std::uint8_t {
  kDoorOk = 0,
  kDoorNotOpen = 1,
  kNoFossilDriver = 2,
  kDropFileNotOpened = 9,
  kNeedsAnsiOrAvatar = 10,
};

enum GraphicsModes : std::uint8_t { kPlainText = 0, kAnsi = 1, kAvatar = 2 };

// The default hooks (state.cc, the last two key_loop.cc).
std::uint8_t PassKey(std::uint8_t key);
void DoNothing();
void MinuteWarning();
[[noreturn]] void CarrierLost();

struct DoorRecord {
  KeyHook LocalKeyFilter = &PassKey;
  KeyHook RemoteKeyFilter = &PassKey;
  EventHook OnMinuteLeft = &MinuteWarning;
  EventHook OnCarrierLost = &CarrierLost;
  EventHook OnDoorClose = &DoNothing;
  EventHook OnDoorOpen = &DoNothing;
  // Run when the time left or the inactivity limit runs out, before the
  // session ends for it: a hook that gives time back (SecondsLeft above 0)
  // or resets IdleSeconds lets the session go on.
  EventHook OnTimeUp = &DoNothing;
  EventHook OnIdleTimeout = &DoNothing;
  // Run in the key loop once something was written into the caller's screen
  // while it waited (the minute warning, a hook's own text), so that input
  // shown at the cursor can be drawn again below it.
  EventHook OnNoteShown = &DoNothing;
  // Run as each read of a key begins, before the loop waits for one: what
  // must never be held while the caller thinks is let go here, and what
  // waits for the caller's next prompt is shown.
  EventHook OnKeyWait = &DoNothing;
  BoundedText<35> UserName;
  BoundedText<35> UserAlias;
  std::uint8_t GraphicsMode = 0;
  std::int32_t SecondsLeft = 0;
  std::int32_t LastClock = 0;
  // The clock reading when the door opened, for how long a session lasted.
  std::int32_t OpenedClock = 0;
  std::int32_t IdleSeconds = 0;
  // There is no DOS multitasker or SHARE to find here; the process is
  // scheduled by the kernel and files are never opened for writing.
  std::uint8_t Multitasker = 0;
  bool ShareLoaded = false;
  std::uint8_t LastForeground = 0;
  bool KeepLocalColour = true;
  bool ShowInfoLine = false;
  std::uint8_t StatusBarColour = 27;
  std::uint8_t StatusLabelColour = 25;
  std::uint8_t TimeLeftColour = 27;
  std::uint8_t TimeUpColour = 28;
  std::uint8_t IdleColour = 27;
  std::uint8_t IdleWarnColour = 154;
  std::uint8_t NodeColour = 25;
  std::uint8_t UserNameColour = 30;
  std::uint8_t UserAliasColour = 31;
  std::uint8_t BaudColour = 25;
  std::uint8_t MultitaskerColour = 25;
  std::uint8_t GraphicsColour = 25;
  std::uint8_t InfoLineColour = 27;
  // The sysop's screen is always a colour one.
  bool MonoVideo = false;
  bool LocalBell = true;
  bool YieldWhenIdle = true;
  bool NodeDropFile = false;
  bool ShowNode = false;
  bool LocalInput = true;
  bool RemoteInput = true;
  bool LocalOutput = true;
  bool RemoteOutput = true;
  bool BlinkOn = false;
  bool WaitForKey = true;
  bool CountTime = true;
  std::uint16_t IdleLimit = 180;
  bool MinuteWarned = false;
  bool IdleWarned = false;
  // Notes the key loop's guards wrote into the caller's screen; a hook that
  // writes one adds to it too where the sysop's screen does not show it.
  std::uint32_t NotesShown = 0;
  std::uint8_t NodeNumber = 1;
  std::uint8_t StatusRowShown = 0;
  std::uint8_t StatusLines = 1;
  std::uint8_t StatusRow = 25;
  std::uint8_t ExitCode = 0;
  std::uint8_t DoorError = 0;
  bool DoorIsOpen = false;
  std::int32_t ComPort = 0;
  std::int32_t BaudRate = 0;
  BoundedText<80> FossilId;
  bool ReleasePortOnClose = false;
  BoundedText<25> ProgramName;
  BoundedText<8> ProgramVersion;
  BoundedText<20> ProgramAuthor;
  BoundedText<21> ProgramNote;
  // The caller's screen in characters; 0 while no source has given it. A
  // drop file's reader sets what the file says; the line's reports (telnet
  // NAWS, a pty's window size) replace it when they come and whenever they
  // change. Doors read it through DoorScreenSize, which fills in 80x24.
  int ScreenWidth = 0;
  int ScreenHeight = 0;
  // What the line reported last, so that only a new report replaces the size
  // (a size the door set itself stays until the terminal says otherwise).
  int LineScreenWidth = 0;
  int LineScreenHeight = 0;
};

extern DoorRecord DoorState;  // state.cc

// Start-up and opening (startup.cc). DoorDefaults gives the record its
// start-up values.
void DoorDefaults();
void InitDoor(std::int32_t port, std::int32_t baud, std::string_view name, std::string_view alias,
              std::int32_t seconds, std::uint8_t graphics, std::uint8_t row);
void OpenDoor(std::uint8_t row);

// Output (output.cc).
void DoorCheck();
void DoorWrite(std::string_view text);
void DoorWriteLn(std::string_view text, std::int16_t count = 1);
void RemoteWriteLn(std::string_view text, std::int16_t count);
void DoorClearScreen();
void DoorGotoXY(std::uint8_t column, std::uint8_t row);
void DoorSetColour(std::uint8_t attribute);

// Input and the session guards (key_loop.cc).
std::uint8_t DoorGetKey();
bool DoorKeyWaiting();
bool RemoteCharWaiting();
std::int32_t ClockSeconds();
void YieldTimeSlice();
std::string TimeLeftText();
// The time left and the idle time as they stand now: what the loop last
// charged, less or plus the seconds gone by since, which a long sleep at a
// prompt leaves uncharged until the next pass. Someone who asks between two
// passes (a watcher) is told these.
std::int32_t SecondsLeftNow();
std::int32_t IdleSecondsNow();
[[noreturn]] void IdleTimeout();
[[noreturn]] void TimeLimitExceeded();

// Keys with names (keys.cc), for doors that must tell a character from a
// cursor or function key: DoorGetKey gives an extended key as its PC scan
// code, which is also a letter (Up is 'H').
enum DoorKeyName : std::uint8_t {
  kDoorKeyNone = 0,  // a character, in DoorKey::character
  kDoorKeyUp,
  kDoorKeyDown,
  kDoorKeyLeft,
  kDoorKeyRight,
  kDoorKeyHome,
  kDoorKeyEnd,
  kDoorKeyPageUp,
  kDoorKeyPageDown,
  kDoorKeyInsert,
  kDoorKeyDelete,
  kDoorKeyF1,  // kDoorKeyF1 + n - 1 is Fn, up to F12
  kDoorKeyF12 = kDoorKeyF1 + 11,
  // A key the terminal sent that has no name here (keypad 5, a paste
  // bracket): one key press all the same.
  kDoorKeyUnknown,
};

// Modifier bits of a DoorKey, where the terminal or the sysop's keyboard
// tells them.
enum DoorKeyModifier : std::uint8_t {
  kDoorShift = 1,
  kDoorAlt = 2,
  kDoorCtrl = 4,
};

struct DoorKey {
  DoorKeyName name = kDoorKeyNone;
  // With kDoorKeyNone, the character typed (code page 437; Ctrl+A is 1,
  // Enter 13, Backspace 8, Escape 27); 0 with kDoorKeyNone means no key.
  std::uint8_t character = 0;
  std::uint8_t modifiers = 0;  // DoorKeyModifier bits
  // What DoorGetKey gives for the same key press: the character, or the
  // PC scan code of the combination (Ctrl+Right 74h).
  std::uint8_t code = 0;

  bool IsKey() const { return name != kDoorKeyNone || character != 0; }
  bool IsCharacter(std::uint8_t c) const { return name == kDoorKeyNone && character == c; }
  bool Is(DoorKeyName key, std::uint8_t mods = 0) const { return name == key && modifiers == mods; }
};

// The next key press from the caller or the sysop, through the same guards
// as DoorGetKey (time limit, inactivity, carrier, the watchers). With wait
// false it makes one pass and gives no key (IsKey() false) when none came.
// The key filters see the key's bytes as DoorGetKey would.
DoorKey DoorReadKey(bool wait = true);
// The key as a sysop reads it: "a", "Ctrl+Right", "Shift+F1", "Alt+x",
// "Enter", "Unknown".
std::string DoorKeyText(const DoorKey& key);

// The caller's screen size (screen_size.cc): the width and height the
// session knows, each 80 and 24 where no source gave it. Sources in order of
// precedence: what the caller's terminal reports on the line (telnet NAWS, the
// window size of a pty, with its changes), then the drop file, then 80x24.
// The terminal wins because it tells the size the caller sees now, and again
// after a resize, where a drop file tells what the caller once set at the
// BBS. A dimension the terminal leaves out (NAWS 0) keeps the drop file's.
inline constexpr int kDefaultScreenWidth = 80;
inline constexpr int kDefaultScreenHeight = 24;
struct DoorScreen {
  int width = kDefaultScreenWidth;
  int height = kDefaultScreenHeight;
};
DoorScreen DoorScreenSize();

// Shutdown (shutdown.cc).
[[noreturn]] void CloseDoor();

// The local status bar and the direct screen writer (status_bar.cc).
void DrawStatusLine();
void PutScreenText(std::uint8_t column, std::uint8_t row, std::string_view text,
                   std::uint8_t attribute);

// Text routines (text_routines.cc).
std::string Replicate(std::int16_t count, std::string_view text);
std::string PadRight(std::string_view text, std::int16_t width);
std::string UpperCase(std::string_view text);
std::string LowerText(std::string_view text);
std::string IntToText(std::int32_t value);
std::string TwoDigits(std::int32_t value);

// The drop file (drop_files/dorinfo_def.cc).
void ReadDropFile(std::string_view directory);

// The DOS door's reading of numbers and names (text_reading.cc).
std::int32_t TextToInt(std::string_view text);
std::string ProperCase(std::string_view text);
