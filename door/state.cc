#include "door/door.h"

DoorRecord DoorState;

std::uint8_t PassKey(std::uint8_t key) {
  return key;
}

void DoNothing() {}
