#include "platform/platform.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/escape.h"
#include "platform/signals.h"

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

NoLine no_line;
NoKeyboard no_keyboard;
MonotonicClock monotonic_clock;
TextPage page;

Line* line = &no_line;
Keyboard* keyboard = &no_keyboard;
Clock* clock = &monotonic_clock;
bool show_page_on_exit = false;
bool dump_page_on_exit = false;
bool sysop_display_shown = false;
std::vector<PageView*> views;

struct WakeSource {
  int descriptor;
  WakeHandler handler;
  void* context;
};
std::vector<WakeSource> wake_sources;

void WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void SystemExit(int code) {
  line->Drain();
  if (show_page_on_exit && dump_page_on_exit) WriteAll(STDERR_FILENO, page.Dump());
  std::exit(code);
}

ExitHandler exit_handler = &SystemExit;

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
TextPage& Page() {
  return page;
}

void UseLine(Line* l) {
  line = l ? l : &no_line;
}
void UseKeyboard(Keyboard* k) {
  keyboard = k ? k : &no_keyboard;
}
void UseClock(Clock* c) {
  clock = c ? c : &monotonic_clock;
}
void ResetPage() {
  page = TextPage{};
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
}
void RemoveWakeSource(int descriptor) {
  std::erase_if(wake_sources, [&](const WakeSource& w) { return w.descriptor == descriptor; });
}

void Delay(int milliseconds) {
  line->Drain();
  RefreshViews();
  clock->Delay(milliseconds);
  ActOnSignals();
}

void IdleWait() {
  line->Drain();
  RefreshViews();
  // A caller who vanished while the screen went out is seen by the very next
  // carrier check; sleeping out the second first would only delay the end.
  if (line->CarrierLost()) return;
  std::vector<int> descriptors{line->InputDescriptor(), keyboard->InputDescriptor()};
  for (const WakeSource& w : wake_sources) descriptors.push_back(w.descriptor);
  std::int64_t held = line->HeldUntilMs();
  if (held >= 0) {
    clock->WaitForInputUntil(descriptors, held);
  } else {
    clock->WaitForInput(descriptors);
  }
  // A handler may remove sources, so run over a copy.
  std::vector<WakeSource> sources = wake_sources;
  for (const WakeSource& w : sources) w.handler(w.context);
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
}
void SetDumpPageOnExit(bool dump) {
  dump_page_on_exit = dump;
}
void SetSysopDisplayShown(bool shown) {
  sysop_display_shown = shown;
}

void NoteForSysop(std::string_view plainLine) {
  if (sysop_display_shown || !show_page_on_exit) return;
  // A control byte in a quoted name (a BBS path from the configuration) is
  // shown as an escape, not sent to the terminal the sysop reads this on.
  WriteAll(STDERR_FILENO, EscapeControlsCp437(plainLine) + "\n");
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
    default:
      return "Input/output error";
  }
}

void RunError(int code) {
  std::string report = "Runtime error " + std::to_string(code) + ": ";
  report += RunErrorText(code);
  page.WriteLine();
  page.WriteLine(report);
  NoteForSysop(report);
  EndProcess(code);
}

}  // namespace platform
