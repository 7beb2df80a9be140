#pragma once

#include <string_view>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/text_page.h"

// The one seam between the door and the outside world. Everything above this
// layer reaches the caller's line, the sysop's screen and keyboard, the clock
// and the end of the process through these functions, so tests can put fakes
// behind them.
namespace platform {

Line& TheLine();
Keyboard& TheKeyboard();
Clock& TheClock();
TextPage& Page();

// Not owned; nullptr puts back the built-in default (no driver, no keyboard,
// the monotonic clock).
void UseLine(Line* line);
void UseKeyboard(Keyboard* keyboard);
void UseClock(Clock* clock);
void ResetPage();

// Waits, after pushing out what the line holds so the caller sees it first.
void Delay(int milliseconds);
// Blocks until the line or the keyboard has input, or at most until the next
// whole second: the door's wait at a prompt costs next to no CPU.
void IdleWait();

// Must not return. Tests install one that throws.
using ExitHandler = void (*)(int code);
void SetExitHandler(ExitHandler handler);
[[noreturn]] void EndProcess(int code);

// An input or output failure that nothing above handles: a report that begins
// "Runtime error " on the local screen and on standard error, then the end of
// the process with that number as its exit code.
[[noreturn]] void RunError(int code);
std::string_view RunErrorText(int code);

// Called by the exit of a real run; shows what the sysop's screen holds when
// no terminal displays it.
void SetShowPageOnExit(bool show);

}  // namespace platform
