#include "platform/terminal/local_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/process/environment.h"

namespace platform {

bool TerminalKeyboard::KeyPressed() {
  if (pending_.empty() && quiet_looks_ > 0) {
    --quiet_looks_;
    return false;
  }
  if (pending_.empty()) {
    if (std::optional<codec::KeyPress> key = display_.ReadKeyPress()) pending_.push_back(*key);
  }
  return !pending_.empty();
}

codec::KeyPress TerminalKeyboard::ReadKeyPress() {
  quiet_looks_ = 0;
  while (!KeyPressed()) {
    if (display_.InputDescriptor() < 0) return {};
    WaitDescriptor wait{display_.InputDescriptor()};
    TheClock().WaitForInput({&wait, 1}, 1, -1);
  }
  codec::KeyPress key = pending_.front();
  pending_.pop_front();
  half_ = false;
  return key;
}

std::uint8_t TerminalKeyboard::ReadKey() {
  quiet_looks_ = 0;
  if (pending_.empty()) {
    codec::KeyPress key = ReadKeyPress();
    if (key.code == 0) return 0;
    pending_.push_front(key);
  }
  // An extended key is read twice: 0, then its code.
  if (pending_.front().extended && !half_) {
    half_ = true;
    return 0;
  }
  const std::uint8_t code = pending_.front().code;
  pending_.pop_front();
  half_ = false;
  return code;
}

void TerminalKeyboard::ReadLine() {
  quiet_looks_ = 0;
  RefreshViews();
  for (;;) {
    while (KeyPressed()) {
      codec::KeyPress key = pending_.front();
      pending_.pop_front();
      half_ = false;
      if (!key.extended && key.code == 13) return;
    }
    // A terminal that went away cannot press Enter; the start-up goes on.
    if (display_.InputDescriptor() < 0) return;
    WaitDescriptor wait{display_.InputDescriptor()};
    TheClock().WaitForInput({&wait, 1}, 1, -1);
    RefreshViews();
  }
}

void TerminalView::Refresh(const page::TextPage& page) {
  display_.Show(page);
  int bells = page.Bells();
  // A page that was reset starts counting again.
  if (bells < bells_) bells_ = 0;
  for (; bells_ < bells; ++bells_) display_.Beep();
}

void TerminalView::End(const page::TextPage& page) {
  Refresh(page);
  display_.Close();
  SetSysopDisplayShown(false);
}

namespace {

std::unique_ptr<TerminalDisplay> display;
std::unique_ptr<TerminalKeyboard> keyboard;
std::unique_ptr<TerminalView> view;

void Take(std::unique_ptr<TerminalDisplay> opened) {
  display = std::move(opened);
  keyboard = std::make_unique<TerminalKeyboard>(*display);
  view = std::make_unique<TerminalView>(*display, Page().Bells());
  UseKeyboard(keyboard.get());
  AddPageView(view.get());
  SetSysopDisplayShown(true);
  RefreshViews();
}

}  // namespace

bool StartLocalScreen(bool remoteSession, const ScreenOptions& options) {
  SetDumpPageOnExit(options.dumpScreen);
  static bool started = false;
  if (started) return true;
  started = true;
  if (!options.localDevice.empty()) {
    int device = ::open(options.localDevice.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device < 0) {
      NoteForSysop(MessagePrefix() + "no local screen: cannot open " + options.localDevice + ": " +
                       std::strerror(errno),
                   LogLevel::kWarning);
      return true;
    }
    Result<void> fits = TerminalShowsWholePage(device, options.localDevice);
    if (!fits) {
      ::close(device);
      NoteForSysop(MessagePrefix() + "no local screen: " + fits.Why(), LogLevel::kWarning);
      return true;
    }
    // The display keeps copies of its own.
    Result<std::unique_ptr<TerminalDisplay>> opened = TerminalDisplay::Open(device, device);
    ::close(device);
    if (opened) {
      Take(std::move(*opened));
      return true;
    }
    NoteForSysop(
        MessagePrefix() + "no local screen on " + options.localDevice + ": " + opened.Why(),
        LogLevel::kWarning);
    return true;
  }
  if (remoteSession) return true;
  // Only a terminal is a screen. A local session without one has nobody to
  // answer its prompts (often a BBS that writes speed 0 for a socket caller),
  // so waiting out the inactivity limit would only hide the mistake.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    NoteForSysop(MessagePrefix() +
                     "no local screen: a local session (speed 0) without a terminal; "
                     "--speed=N makes the session remote",
                 LogLevel::kError);
    return false;
  }
  // A screen cut short would hide rows of the caller's or the status bar with
  // no word why; the session goes on without one, and says so.
  if (Result<void> fits = TerminalShowsWholePage(STDOUT_FILENO, "the terminal"); !fits) {
    NoteForSysop(MessagePrefix() + "no local screen: " + fits.Why(), LogLevel::kWarning);
    return true;
  }
  Result<std::unique_ptr<TerminalDisplay>> opened =
      TerminalDisplay::Open(STDIN_FILENO, STDOUT_FILENO);
  if (opened) {
    Take(std::move(*opened));
    return true;
  }
  NoteForSysop(MessagePrefix() + "no local screen: " + opened.Why(), LogLevel::kWarning);
  return true;
}

}  // namespace platform
