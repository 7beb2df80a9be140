#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/text.h"

// The fields every drop file reader takes from its lines, each read one way
// in every format.

// Blanks and tabs off both ends.
std::string_view DropTrimmed(std::string_view text);

// A whole decimal number, signed, with blanks around it; one beyond 32 bits
// is held at the largest, since its digits still say "a lot".
std::optional<std::int32_t> DropNumber(std::string_view text);

// The same without a sign, as DOOR32.SYS writes its numbers.
std::optional<std::int32_t> DropDigits(std::string_view text);

// A name as the caller's screen and the sysop's may show it: control
// characters would reach the terminal as commands, so they are left out.
std::string DropName(std::string_view text);

// A node is 1 to 255; 0 says the file names none.
std::uint8_t DropNode(std::optional<std::int32_t> number);

// A screen wider or taller than this is no screen's size but a slip.
inline constexpr std::int32_t kLargestDropScreen = 1000;

// A screen's columns or rows, 1 to kLargestDropScreen; 0 says nothing.
int DropScreenSize(std::optional<std::int32_t> number);

// A caller on a line with a speed of 0 is still a caller: the door must not
// take it for a local session, so it is given the fastest classic rate.
inline constexpr std::int32_t kSpeedWhenNotGiven = 115200;

// What every drop file tells of the caller, the common part of each
// reader's record.
struct DropCaller {
  // 0 for a local session.
  std::int32_t baudRate = 0;
  BoundedText<35> userName;
  BoundedText<35> userAlias;
  std::int32_t secondsLeft = 0;
  std::uint8_t graphicsMode = 0;
  // 1 to 255 as given; 0 when the file does not say.
  std::uint8_t node = 0;
  // The caller's screen; 0 when the file does not say.
  int screenWidth = 0;
  int screenHeight = 0;
};

// Puts the caller in the session record, on the port given; a node or a
// screen size of 0 leaves the record's own.
void TakeDropCaller(const DropCaller& caller, std::int32_t comPort = 1);
