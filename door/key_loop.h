#pragma once

// The key loop and its guards (key_loop.cc), for the readers built on it:
// DoorReadKey (keys.cc) takes whole key presses from it.

#include <cstdint>

#include "codec/key_sequence.h"

// The key loop with its guards. With `press`, each key is read whole from
// either side into it; without, byte by byte as DoorGetKey reads.
std::uint8_t DoorGetKeyPress(codec::KeyPress* press);

// Whole seconds the key loop may wait before one of its guards is due.
int SecondsToNextGuard();
