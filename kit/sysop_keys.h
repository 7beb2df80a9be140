#pragma once

// The keys the sysop has on the local keyboard (or in `brinvale watch N
// --keys`) while a caller is on line. Each is an extended key, named by its
// PC scan code; 0 turns that key off. The caller never sees them and they
// never reach the door.

#include <cstdint>
#include <string>

// The scan code of function key F1 to F12.
constexpr std::uint8_t KitFunctionKey(int number) {
  return static_cast<std::uint8_t>(number <= 10 ? 58 + number : 122 + number);
}

struct KitSysopKeys {
  // Shows the keys on the sysop's screen, on the row beside the status bar;
  // pressing it again, or any other key of the sysop's, takes them away.
  std::uint8_t help = KitFunctionKey(1);
  // Gives the caller `minutes` more (at most 999:59 in all), or takes them
  // away (never below one minute left: hanging up is the key for that).
  std::uint8_t addTime = KitFunctionKey(2);
  std::uint8_t takeTime = KitFunctionKey(3);
  // Tells the caller the sysop has ended the call and closes the door.
  std::uint8_t hangUp = KitFunctionKey(10);
  std::int32_t minutes = 5;
  // Starts a chat with the caller (DoorChat, kit/chat.h) at any wait for a
  // key; pressed again in the chat, ends it.
  std::uint8_t chat = KitFunctionKey(4);
};

// No sysop keys at all: every key of the sysop's goes to the door.
inline constexpr KitSysopKeys kNoSysopKeys{0, 0, 0, 0, 5, 0};

// Puts the keys in front of the local key filter that DoorState holds now,
// which still sees every key they do not take.
void UseSysopKeys(const KitSysopKeys& keys);

// The row of key help, as the sysop sees it.
std::string SysopKeysHelp(const KitSysopKeys& keys);
