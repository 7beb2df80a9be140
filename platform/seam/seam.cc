#include "platform/seam/seam.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "codec/escape.h"
#include "codepage/cp437.h"
#include "platform/files/files.h"
#include "platform/process/line_program.h"
#include "platform/seam/signals.h"

namespace platform {
namespace {

// A port with no driver behind it: nothing answers, nothing is sent.
class NoLine final : public Line {
 public:
  bool Initialise(int) override { return false; }
  std::string DriverInfo(int) override { return {}; }
  void Transmit(int, std::uint8_t) override {}
  std::uint8_t Receive(int) override { return 0; }
  PortStatus Status(int) override { return {}; }
  void FlushOutput(int) override {}
  void Deinitialise(int) override {}
  void Drain() override {}
};

// The programs of a real run: processes of their own on a socket pair.
class RealChild final : public LineChild {
 public:
  explicit RealChild(LineProgram program) : program_(program) {}
  ~RealChild() override { CloseProgramLine(program_.descriptor); }
  RealChild(const RealChild&) = delete;
  RealChild& operator=(const RealChild&) = delete;
  int ProcessId() const override { return static_cast<int>(program_.pid); }
  int InputDescriptor() const override { return program_.descriptor; }
  std::string Read(std::size_t limit, bool& ended) override {
    return ReadFromProgram(program_.descriptor, limit, ended);
  }
  bool Write(std::string_view bytes) override { return WriteToProgram(program_.descriptor, bytes); }
  std::optional<int> Ended() override { return ProgramEnded(program_.pid); }
  int End(bool hungUp, int graceMs) override { return EndProgram(program_.pid, hungUp, graceMs); }

 private:
  LineProgram program_;
};

class RealPrograms final : public ProgramStarter {
 public:
  Result<std::unique_ptr<LineChild>> Start(const std::string& program,
                                           const std::vector<std::string>& arguments,
                                           const std::string& directory) override {
    Result<LineProgram> started = StartLineProgram(program, arguments, directory);
    if (!started) return Failure{started.Why()};
    return std::unique_ptr<LineChild>(std::make_unique<RealChild>(*started));
  }
};

NoLine no_line;
RealPrograms real_programs;
ProgramStarter* programs = &real_programs;
NoKeyboard no_keyboard;
MonotonicClock monotonic_clock;
page::TextPage page;

System* system = nullptr;
Line* line = &no_line;
Keyboard* keyboard = &no_keyboard;
Clock* clock = &monotonic_clock;
bool show_page_on_exit = false;
// Until a session has said where the sysop's notes go, standard error is the
// terminal or log of whoever started the program, as for every start-up error.
bool standard_error_decided = false;
// A run-time error's line has gone to standard error; it is said once.
bool run_error_said = false;
int run_error_code = 0;
bool dump_page_on_exit = false;
bool sysop_display_shown = false;
std::vector<PageView*> views;
std::vector<std::string> hints_at_exit;

struct WakeSource {
  int descriptor;
  WakeHandler handler;
  void* context;
};
std::vector<WakeSource> wake_sources;
// What a wait watches: the line, the keyboard, a program's descriptor, then
// each wake source in order. Kept between waits and rebuilt only when the sources change.
constexpr std::size_t kFixedWaits = 3;
std::vector<WaitDescriptor> wait_set;
bool wait_set_stale = true;
bool start_up_freed = false;

// What start-up read, built and freed stays resident until the heap is asked
// to give it back, and a door then waits at a prompt for minutes: at the first
// wait for a key it is asked, once.
void ReturnStartUpMemory() {
  if (start_up_freed) return;
  start_up_freed = true;
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}
constexpr int kLongestWait = 3600;

void WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool RunErrorLineReachesSysop() {
  return standard_error_decided ? show_page_on_exit : true;
}

// The run-time error's line, made and written with nothing allocated, for
// when there is no memory left to say it any other way.
void SayRunErrorUnaided(int code) {
  if (run_error_said || !RunErrorLineReachesSysop()) return;
  run_error_said = true;
  char text[128];
  char* at = text;
  const auto put = [&](std::string_view piece) {
    piece = piece.substr(0, static_cast<std::size_t>(text + sizeof text - 1 - at));
    at = std::copy(piece.begin(), piece.end(), at);
  };
  put("Runtime error ");
  at = std::to_chars(at, text + 24, code).ptr;
  put(": ");
  put(RunErrorText(code));
  put("\n");
  WriteAll(STDERR_FILENO, std::string_view(text, static_cast<std::size_t>(at - text)));
}

void SystemExit(int code) {
  // A run-time error before the session said where notes go was shown on
  // no screen: it is said where the start-up errors are.
  if (run_error_code != 0 && !standard_error_decided) SayRunErrorUnaided(run_error_code);
  line->Drain();
  if (show_page_on_exit && dump_page_on_exit) WriteAll(STDERR_FILENO, page.Dump());
  if (show_page_on_exit) {
    for (const std::string& hint : hints_at_exit)
      WriteAll(STDERR_FILENO, codec::EscapeControls(hint) + "\n");
  }
  std::exit(code);
}

ExitHandler exit_handler = &SystemExit;

// Given back when the heap runs out, so that the stop itself can still build
// its report and put the terminal back.
constexpr std::size_t kHeapReserve = 64 * 1024;
char* heap_reserve = nullptr;
bool heap_stopping = false;

void HeapExhausted() {
  if (heap_stopping || heap_reserve == nullptr) {
    // No reserve to carry the stop: it was never had (the heap ran out as it
    // was taken, first thing of all) or did not suffice. The line alone, then.
    SayRunErrorUnaided(kHeapOverflow);
    std::_Exit(kHeapOverflow);
  }
  heap_stopping = true;
  delete[] heap_reserve;
  heap_reserve = nullptr;
  RunError(kHeapOverflow);
}

}  // namespace

Line& TheLine() {
  return *line;
}
Keyboard& TheKeyboard() {
  return *keyboard;
}
Clock& TheClock() {
  return *clock;
}
page::TextPage& Page() {
  return page;
}

DescriptorKind System::KindOfDescriptor(int descriptor) {
  struct stat info {};
  if (descriptor < 0 || ::fstat(descriptor, &info) != 0) return DescriptorKind::kClosed;
  if (::isatty(descriptor)) return DescriptorKind::kTerminal;
  if (S_ISSOCK(info.st_mode)) return DescriptorKind::kSocket;
  if (S_ISFIFO(info.st_mode)) return DescriptorKind::kPipe;
  return DescriptorKind::kOther;
}

void UseSystem(System* s) {
  system = s;
}
System* InstalledSystem() {
  return system;
}

void UseLine(Line* l) {
  line = l ? l : &no_line;
}
void UseKeyboard(Keyboard* k) {
  keyboard = k ? k : &no_keyboard;
}
ProgramStarter& ThePrograms() {
  return *programs;
}
void UsePrograms(ProgramStarter* p) {
  programs = p ? p : &real_programs;
}
void UseClock(Clock* c) {
  clock = c ? c : &monotonic_clock;
}
void ResetPage() {
  page = page::TextPage{};
}

void AddPageView(PageView* view) {
  if (view && std::find(views.begin(), views.end(), view) == views.end()) views.push_back(view);
}
void RemovePageView(PageView* view) {
  views.erase(std::remove(views.begin(), views.end(), view), views.end());
}
void RefreshViews() {
  for (PageView* view : views) view->Refresh(page);
}

void AddWakeSource(int descriptor, WakeHandler handler, void* context) {
  RemoveWakeSource(descriptor);
  if (descriptor >= 0 && handler) wake_sources.push_back(WakeSource{descriptor, handler, context});
  wait_set_stale = true;
}
void RemoveWakeSource(int descriptor) {
  std::erase_if(wake_sources, [&](const WakeSource& w) { return w.descriptor == descriptor; });
  wait_set_stale = true;
}

void Delay(int milliseconds) {
  line->Drain();
  RefreshViews();
  clock->Delay(milliseconds);
  ActOnSignals();
}

int AwaitLineAnswer(int milliseconds) {
  if (line->AskingUntilMs() < 0) return 0;
  line->Drain();
  RefreshViews();
  const std::int64_t start = clock->Milliseconds();
  const std::int64_t end = start + milliseconds;
  while (!line->CarrierLost()) {
    const std::int64_t due = line->AskingUntilMs();
    if (due < 0 || clock->Milliseconds() >= end) break;
    WaitDescriptor wait{line->InputDescriptor()};
    // A line resting from a flood reads on before the answer's time is over.
    std::int64_t until = std::min(due, end);
    if (line->HeldUntilMs() >= 0) until = std::min(until, line->HeldUntilMs());
    clock->WaitForInput({&wait, 1}, 1, until);
    line->AfterWait(wait.ready);
    line->Drain();  // a telnet client's question is answered at once
  }
  ActOnSignals();
  return static_cast<int>(std::clamp<std::int64_t>(clock->Milliseconds() - start, 0, milliseconds));
}

namespace {

bool Wait(int seconds, int alsoDescriptor) {
  line->Drain();
  RefreshViews();
  // A caller who vanished while the screen went out is seen by the very next
  // carrier check; sleeping out the second first would only delay the end.
  if (line->CarrierLost()) return false;
  ReturnStartUpMemory();
  bool watched = line->NeedsTicks() ||
                 std::any_of(views.begin(), views.end(), [](PageView* v) { return v->Watched(); });
  seconds = watched ? 1 : std::clamp(seconds, 1, kLongestWait);
  if (wait_set_stale) {
    wait_set.assign(kFixedWaits + wake_sources.size(), WaitDescriptor{});
    for (std::size_t i = 0; i < wake_sources.size(); ++i) {
      wait_set[kFixedWaits + i].descriptor = wake_sources[i].descriptor;
    }
    wait_set_stale = false;
  }
  const int lineDescriptor = line->InputDescriptor();
  const int keyboardDescriptor = keyboard->InputDescriptor();
  wait_set[0].descriptor = lineDescriptor;
  wait_set[1].descriptor = keyboardDescriptor;
  wait_set[2].descriptor = alsoDescriptor;
  // A key sequence begun on the line is waited out only so long.
  clock->WaitForInput(wait_set, seconds, line->HeldUntilMs());
  if (lineDescriptor >= 0) line->AfterWait(wait_set[0].ready);
  if (keyboardDescriptor >= 0) keyboard->AfterWait(wait_set[1].ready);
  const bool alsoReady = alsoDescriptor >= 0 && wait_set[2].ready;

  // Each handler once for what woke, in the order the sources came; a
  // handler may add or remove sources, so the ready ones are taken first.
  WakeSource woke[8];
  std::size_t count = 0;
  for (std::size_t i = 0; i < wake_sources.size() && i + kFixedWaits < wait_set.size(); ++i) {
    if (!wait_set[kFixedWaits + i].ready) continue;
    const WakeSource& w = wake_sources[i];
    bool again = std::any_of(woke, woke + count, [&](const WakeSource& seen) {
      return seen.handler == w.handler && seen.context == w.context;
    });
    if (again) continue;
    if (count == std::size(woke)) break;  // the rest wake the next wait at once
    woke[count++] = w;
  }
  for (std::size_t i = 0; i < count; ++i) woke[i].handler(woke[i].context);
  return alsoReady;
}

}  // namespace

void IdleWait(int seconds) {
  (void)Wait(seconds, -1);
}

bool IdleWaitAlso(int descriptor) {
  return Wait(1, descriptor);
}

void SetExitHandler(ExitHandler handler) {
  exit_handler = handler ? handler : &SystemExit;
}

void EndProcess(int code) {
  line->Drain();
  // Taken out first, so a view that fails while ending cannot be ended twice.
  std::vector<PageView*> ending;
  ending.swap(views);
  for (PageView* view : ending) view->End(page);
  exit_handler(code);
  std::abort();  // an exit handler that returns is a programming error
}

void SetShowPageOnExit(bool show) {
  show_page_on_exit = show;
  standard_error_decided = true;
}
void SetDumpPageOnExit(bool dump) {
  dump_page_on_exit = dump;
}
void SetSysopDisplayShown(bool shown) {
  sysop_display_shown = shown;
}

bool SysopReadsStandardError() {
  return !sysop_display_shown && show_page_on_exit;
}

void ShowForSysop(std::string_view plainLine) {
  if (!SysopReadsStandardError()) return;
  // A control byte in a quoted name (a BBS path from the configuration) is
  // shown as an escape, not sent to the terminal the sysop reads this on.
  WriteAll(STDERR_FILENO, codec::EscapeControlsCp437(plainLine) + "\n");
}

void NoteForSysop(std::string_view plainLine, LogLevel level) {
  ShowForSysop(plainLine);
  std::string_view text = plainLine;
  // The bullet, the asterisk and the program's name are for the screen; the
  // log names the program itself.
  const std::string prefix = MessagePrefix();
  for (std::string_view bullet :
       {std::string_view("\xFE "), std::string_view("* "), std::string_view(prefix)}) {
    if (text.starts_with(bullet)) text.remove_prefix(bullet.size());
  }
  LogForSysop(codepage::Cp437ToUtf8(text), level);
}

void HintAtExit(std::string_view hint) {
  hints_at_exit.emplace_back(hint);
}

std::vector<std::string> TakeHintsAtExit() {
  std::vector<std::string> taken;
  taken.swap(hints_at_exit);
  return taken;
}

std::string_view RunErrorText(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Path not found";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Disk read error";
    case 101:
      return "Disk write error";
    case kHeapOverflow:
      return "Heap overflow error";
    default:
      return "Input/output error";
  }
}

void GuardHeap() {
  std::set_new_handler(&HeapExhausted);
  heap_stopping = false;
  run_error_said = false;
  run_error_code = 0;
  if (heap_reserve == nullptr) heap_reserve = new char[kHeapReserve];
}

void RunError(int code) {
  run_error_code = code;
  std::string report = "Runtime error " + std::to_string(code) + ": ";
  report += RunErrorText(code);
  page.WriteLine();
  page.WriteLine(report);
  ShowForSysop(report);
  // Said: a stop that fails from here on must not say it again.
  if (SysopReadsStandardError()) run_error_said = true;
  LogForSysop(report, LogLevel::kError);
  EndProcess(code);
}

}  // namespace platform
