#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/text_page.h"
#include "platform/seam/clock.h"
#include "platform/seam/keyboard.h"
#include "platform/seam/line.h"
#include "platform/seam/program.h"
#include "platform/seam/session_options.h"
#include "platform/seam/system_log.h"

// The one seam between the door and the outside world. Everything above this
// layer reaches the caller's line, the sysop's screen and keyboard, the clock
// and the end of the process through these functions alone, so whatever
// stands behind them decides what the door talks to.
namespace platform {

Line& TheLine();
Keyboard& TheKeyboard();
Clock& TheClock();
page::TextPage& Page();

// Not owned; nullptr puts back the built-in default (no driver, no keyboard,
// the monotonic clock).
void UseLine(Line* line);
void UseKeyboard(Keyboard* keyboard);
void UseClock(Clock* clock);
void ResetPage();

// The world a session starts in. The real one opens what the options name;
// whoever put a line, clock and terminal of their own behind this seam puts a
// system of its own here too, so that those stay in place and nothing is
// published but where its command line says.
class System {
 public:
  virtual ~System() = default;
  // The caller's line as the options name it, the clock, the signals and the
  // system log. A line or a log file that cannot be opened ends the process.
  virtual void StartSession(const SessionOptions& options) = 0;
  // The sysop's screen once it is known whether the caller is remote; false
  // for a local session that nobody could answer (the sysop has been told).
  virtual bool StartLocalScreen(bool remoteSession, const ScreenOptions& options) = 0;
  // Where a session is published without --watch-dir; empty: nowhere.
  virtual std::string DefaultWatchDirectory() = 0;
  // What a descriptor of this process is, before the line is opened; the
  // real one asks the system.
  virtual DescriptorKind KindOfDescriptor(int descriptor);
};
// Not owned; nullptr puts back the real system. The real one is the world's
// (platform/world/world.h), above this seam, so the seam only keeps one put
// here in its place.
void UseSystem(System* system);
System* InstalledSystem();

// Something that shows the sysop's page somewhere (a terminal, a watcher). It
// is told at each wait and at the end, never per byte, so a screen that is
// being written costs nothing until the door stops to wait.
class PageView {
 public:
  virtual ~PageView() = default;
  virtual void Refresh(const page::TextPage& page) = 0;
  // The process is ending: the last page stays where it is shown.
  virtual void End(const page::TextPage& page) = 0;
  // Someone looks at the page now, so the status bar's figures must tick
  // each second; a view nobody looks at lets the door sleep longer.
  virtual bool Watched() const { return true; }
};
// Not owned; a view stays until removed or the end.
void AddPageView(PageView* view);
void RemovePageView(PageView* view);
// Brings every view up to date with the page.
void RefreshViews();

// A descriptor besides the line and the keyboard that a wait must wake for (a
// signal, a watcher, a resized terminal). After a wait the handler runs when
// its descriptor is ready, once however many of its descriptors are; it must
// not block.
using WakeHandler = void (*)(void* context);
void AddWakeSource(int descriptor, WakeHandler handler, void* context);
void RemoveWakeSource(int descriptor);

// Waits, after pushing out what the line holds so the caller sees it first.
void Delay(int milliseconds);
// Waits at most this long, while the line waits for the answer of the
// caller's terminal, taking the answer as it comes; gives the milliseconds
// spent, so a wait begun for something else can be shortened by as much.
int AwaitLineAnswer(int milliseconds);
// Blocks until the line or the keyboard has input, or at most until the next
// whole second: the door's wait at a prompt costs next to no CPU. When no
// view is watched and the line needs no ticks, the wait may last until the
// start of the whole second `seconds` seconds on, the next one at which the
// door has anything to do.
void IdleWait(int seconds = 1);
// The same wait for at most a second, woken also by one more descriptor (a
// program's on the caller's line, -1 for none); true when that one is ready.
bool IdleWaitAlso(int descriptor);

// Must not return. Tests install one that throws.
using ExitHandler = void (*)(int code);
void SetExitHandler(ExitHandler handler);
[[noreturn]] void EndProcess(int code);

// An input or output failure that nothing above handles: a report that begins
// "Runtime error " on the local screen and on standard error, then the end of
// the process with that number as its exit code.
[[noreturn]] void RunError(int code);
std::string_view RunErrorText(int code);

// From here on a failure to allocate anywhere is the run-time error 203, which
// puts the terminal and the line back like any other, instead of an abort.
void GuardHeap();

// Called by the start of a real run: whether standard error may carry what is
// meant for the sysop (it is not the caller's connection).
void SetShowPageOnExit(bool show);
// --dump-screen: the exit writes the final page to standard error (when it may
// carry it), so a BBS that logs a door's standard error gets no page per call
// unless asked.
void SetDumpPageOnExit(bool dump);
// A display shows the sysop the page itself, so notes need not go elsewhere.
void SetSysopDisplayShown(bool shown);
// One line meant for the sysop alone (a start-up banner, a guard's message, a
// run-time error), in code page 437 without colour codes. With no display it
// goes to standard error as UTF-8, and never when that is the caller's line;
// it always goes to the log, without its leading bullet.
void NoteForSysop(std::string_view plainLine, LogLevel level = LogLevel::kNotice);
// The same on standard error alone, for a line whose log entry says it another
// way (or would only repeat another).
void ShowForSysop(std::string_view plainLine);
// Whether a line written to standard error now reaches the sysop: it is not
// the caller's connection and no display holds the terminal.
bool SysopReadsStandardError();
// What the sysop can do about how the run ended (plain ASCII or the bytes of a
// Linux name): written to standard error, when it may carry it, as the
// process ends, so it comes below the last page of a terminal display too.
void HintAtExit(std::string_view hint);
// The hints given so far, taken away: for a run whose own end writes them.
std::vector<std::string> TakeHintsAtExit();

}  // namespace platform
