#pragma once

// What DoorGetKey (input.cc) and DoorReadKey (keys.cc) share.

#include <cstdint>

#include "codec/key_sequence.h"

// The key loop with its guards. With `press`, each key is read whole from
// either side into it; without, byte by byte as DoorGetKey reads.
std::uint8_t DoorGetKeyPress(codec::KeyPress* press);

// One key press read whole from the sysop's keyboard or the caller's line,
// through the side's key filter; gives the byte the loop counts as the key
// (0: none).
std::uint8_t TakeLocalKeyPress(codec::KeyPress& press);
std::uint8_t TakeRemoteKeyPress(codec::KeyPress& press);

// Whole seconds the key loop may wait before one of its guards is due.
int SecondsToNextGuard();
