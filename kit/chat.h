#pragma once

// The sysop's chat with the caller, and the caller's page of the sysop.
// Both read their keys through DoorReadKey, so the carrier watch and the
// watchers act while they run; the sysop's side is the local keyboard and
// every watcher with keys (`brinvale watch N --keys`).

#include <cstdint>

struct KitChat {
  std::uint8_t sysopColour = 0x0E;   // yellow
  std::uint8_t callerColour = 0x0B;  // light cyan
  // The caller's time and idle time stand still while chatting unless the
  // door lets them run.
  bool timeRuns = false;
};

// The door's choice of how chats look and whether they cost the caller time;
// the kit's defaults until it calls this.
void UseChat(const KitChat& chat);

// A chat between the sysop and the caller, until the sysop ends it (the chat
// key again, or Esc on the sysop's side). The sysop's chat key starts it
// from any wait for a key; a door may call it itself too. Each side's typing
// is shown to both in that side's colour, a side's turn starting on a line
// of its own, with word wrap at the caller's width less one. Once it ends,
// the input the door was waiting at draws itself again (OnNoteShown).
void DoorChat();

// Whether a chat is going on now.
bool DoorChatting();

// Pages the sysop for the caller: rings the sysop's screen every few
// seconds, shows "paging the sysop" in `brinvale watch`'s list, and waits at
// most `seconds` for the sysop to answer by starting a chat. True when the
// sysop answered (the chat has ended by then); false when the time ran out
// or the caller pressed Esc. The caller's other keys are passed over.
bool DoorPageSysop(int seconds);
