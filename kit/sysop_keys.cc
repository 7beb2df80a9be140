#include "kit/sysop_keys.h"

#include <algorithm>
#include <array>

#include "door/door.h"
#include "kit/chat.h"
#include "kit/run_program.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::int32_t kMostSeconds = 59999;  // 999:59, the status bar's widest
constexpr std::int32_t kLeastSeconds = 60;
constexpr std::uint8_t kWarningColour = 12;  // light red on black

KitSysopKeys active = kNoSysopKeys;
KeyHook next = &PassKey;
bool zeroSeen = false;

// The row the help covers and what it held, to put back when it goes.
bool helpShown = false;
int helpRow = 0;
std::array<page::TextPage::Cell, page::TextPage::kColumns> covered{};

std::string KeyName(std::uint8_t scan) {
  for (int n = 1; n <= 12; ++n) {
    if (KitFunctionKey(n) == scan) return "F" + std::to_string(n);
  }
  return "key " + std::to_string(scan);
}

// Beside the bar, outside the caller's text where the bar leaves a row free.
int HelpRow() {
  const std::uint8_t row = DoorState.StatusRow;
  if (row >= 11 && row <= 25) return row - 1;
  if (row >= 1 && row <= 10) return row + 1;
  return page::TextPage::kRows;
}

void ShowHelp() {
  page::TextPage& page = platform::Page();
  helpRow = HelpRow();
  for (int column = 1; column <= page::TextPage::kColumns; ++column) {
    covered[static_cast<std::size_t>(column - 1)] = page.At(column, helpRow);
  }
  PutScreenText(1, static_cast<std::uint8_t>(helpRow),
                PadRight(SysopKeysHelp(active), 80).substr(0, 80), DoorState.StatusBarColour);
  helpShown = true;
}

void HideHelp() {
  for (int column = 1; column <= page::TextPage::kColumns; ++column) {
    const page::TextPage::Cell& cell = covered[static_cast<std::size_t>(column - 1)];
    PutScreenText(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(helpRow),
                  std::string(1, static_cast<char>(cell.character)), cell.attribute);
  }
  helpShown = false;
}

std::string Minutes(std::int32_t minutes) {
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

void ChangeTime(bool add) {
  DoorRecord& s = DoorState;
  const std::int32_t step = active.minutes * 60;
  const std::int32_t before = s.SecondsLeft;
  if (add) {
    if (before < kMostSeconds)
      s.SecondsLeft = before > kMostSeconds - step ? kMostSeconds : before + step;
  } else if (before > kLeastSeconds) {
    s.SecondsLeft = std::max(kLeastSeconds, before - step);
  }
  if (s.SecondsLeft == before) return;
  platform::LogForSysop(std::string(add ? "sysop gave " : "sysop took ") + Minutes(active.minutes) +
                        ": " + TimeLeftText() + " left");
}

[[noreturn]] void HangUp() {
  std::int32_t length =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(ClockSeconds()) -
                                static_cast<std::uint32_t>(DoorState.OpenedClock));
  if (length < 0) length = 0;
  DoorSetColour(kWarningColour);
  DoorWriteLn("\r\n* The sysop has ended your call.");
  platform::LogForSysop("sysop hung up after " + IntToText(length / 60) + ":" +
                        TwoDigits(length % 60));
  CloseDoor();
}

// True when the extended key was one of the sysop's and has been done.
bool TakeSysopKey(std::uint8_t scan) {
  if (scan == active.help) {
    if (helpShown) {
      HideHelp();
    } else {
      ShowHelp();
    }
    return true;
  }
  if (scan == active.addTime || scan == active.takeTime) {
    ChangeTime(scan == active.addTime);
    return true;
  }
  if (scan == active.chat) {
    // A chat would write into the protocol of a program on the line.
    if (!DoorProgramRunning()) DoorChat();
    return true;
  }
  if (scan == active.hangUp) HangUp();
  return false;
}

std::uint8_t SysopKeyFilter(std::uint8_t key) {
  if (key == 0) {
    zeroSeen = true;
    return next(key);
  }
  const bool extended = zeroSeen;
  zeroSeen = false;
  if (helpShown && !(extended && key == active.help)) HideHelp();
  if (extended && key != 0 && TakeSysopKey(key)) return 0;
  return next(key);
}

}  // namespace

void UseSysopKeys(const KitSysopKeys& keys) {
  active = keys;
  active.minutes = std::clamp<std::int32_t>(keys.minutes, 1, 999);
  // No scan code is 0, so a key turned off never matches.
  if (keys.help == 0 && keys.addTime == 0 && keys.takeTime == 0 && keys.hangUp == 0 &&
      keys.chat == 0)
    return;
  // Put in front once: a second call changes only the keys.
  if (DoorState.LocalKeyFilter == &SysopKeyFilter) return;
  next = DoorState.LocalKeyFilter != nullptr ? DoorState.LocalKeyFilter : &PassKey;
  zeroSeen = false;
  helpShown = false;
  DoorState.LocalKeyFilter = &SysopKeyFilter;
}

std::string SysopKeysHelp(const KitSysopKeys& keys) {
  std::string help = " Sysop keys:";
  auto add = [&](std::uint8_t key, const std::string& what) {
    if (key != 0) help += "  " + KeyName(key) + " " + what;
  };
  add(keys.help, "this help");
  add(keys.addTime, "+" + std::to_string(keys.minutes) + " min");
  add(keys.takeTime, "-" + std::to_string(keys.minutes) + " min");
  add(keys.chat, "chat");
  add(keys.hangUp, "hang up");
  return help;
}
