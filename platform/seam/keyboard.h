#pragma once

#include <cstdint>

#include "codec/key_sequence.h"

namespace platform {

// The sysop's keyboard. An extended key reads as 0 followed by its scan code.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool Attached() const = 0;
  virtual bool KeyPressed() = 0;
  virtual std::uint8_t ReadKey() = 0;
  // The next key press whole, with its name and modifiers where the keyboard
  // knows them; from the two reads of an extended key otherwise. Code 0: none.
  virtual codec::KeyPress ReadKeyPress() {
    const std::uint8_t first = ReadKey();
    if (first != 0) return codec::CharacterKey(first);
    return KeyPressed() ? codec::ScanCodeKey(ReadKey()) : codec::KeyPress{};
  }
  // Waits for Enter and discards the line; returns at once when no keyboard
  // is attached, so a headless run never hangs here.
  virtual void ReadLine() = 0;
  virtual int InputDescriptor() const { return -1; }
  // A wait that watched InputDescriptor() has just returned, and says whether
  // it was ready, so the keyboard need not ask the kernel again at once.
  virtual void AfterWait(bool ready) { (void)ready; }
};

// What a headless run has: nothing is ever pressed.
class NoKeyboard final : public Keyboard {
 public:
  bool Attached() const override { return false; }
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
  void ReadLine() override {}
};

}  // namespace platform
