#pragma once

#include <cstdint>
#include <deque>

#include "platform/seam/keyboard.h"
#include "platform/seam/seam.h"
#include "platform/seam/session_options.h"
#include "platform/terminal/terminal_display.h"

namespace platform {

// The sysop's keyboard on a terminal display: keys as the door reads them,
// and the "Press Enter" waits of the start-up.
class TerminalKeyboard final : public Keyboard {
 public:
  explicit TerminalKeyboard(TerminalDisplay& display) : display_(display) {}
  bool Attached() const override { return true; }
  bool KeyPressed() override;
  // Waits for a key when none is there.
  std::uint8_t ReadKey() override;
  codec::KeyPress ReadKeyPress() override;
  // Shows the page, then waits (blocking, woken each second at most) for Enter.
  void ReadLine() override;
  // None while a key read ahead is waiting to be taken: more typing need not
  // wake the door, and a door not taking keys must not be woken for ever.
  int InputDescriptor() const override {
    return pending_.empty() ? display_.InputDescriptor() : -1;
  }
  void AfterWait(bool ready) override { quiet_looks_ = ready ? 0 : 3; }

 private:
  TerminalDisplay& display_;
  std::deque<codec::KeyPress> pending_;
  bool half_ = false;  // the 0 of the first pending key has been read
  // Looks that a wait which saw no key has answered already, as on the line.
  int quiet_looks_ = 0;
};

// Shows the page on a terminal display at each wait, rings its bell once for
// each bell written to the page since, and keeps the last page at the end.
class TerminalView final : public PageView {
 public:
  explicit TerminalView(TerminalDisplay& display, int bellsSoFar)
      : display_(display), bells_(bellsSoFar) {}
  void Refresh(const page::TextPage& page) override;
  void End(const page::TextPage& page) override;

 private:
  TerminalDisplay& display_;
  int bells_;
};

// Called once the drop file has told whether the caller is remote. A local
// session started on a terminal shows the sysop's screen there; `--local`
// names a device for it in either kind of session; a remote session never
// draws on its own standard input and output, which are the caller's.
// False for a local session that nobody can answer: no terminal on standard
// input and output and no `--local`; the sysop has been told why.
bool StartLocalScreen(bool remoteSession, const ScreenOptions& options);

}  // namespace platform
