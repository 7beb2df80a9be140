#pragma once

// What the two halves of the terminal display share: terminal_display_init.cc
// takes the terminal over and gives it back, terminal_display.cc draws on it
// and reads its keys.

#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "page/text_page.h"
#include "platform/terminal/terminal_display.h"

// Last: from here on the ncurses names go through its table.
#include "platform/terminal/curses_calls.h"

namespace platform {

struct TerminalDisplay::State {
  SCREEN* screen = nullptr;
  FILE* output = nullptr;  // the drawing pipe's end that ncurses writes to
  FILE* input = nullptr;
  int outputDescriptor = -1;
  // ncurses writes after every cursor motion; what it writes is caught here
  // and goes to the terminal in one write per update.
  int drawnRead = -1;
  std::string drawn;
  termios shell{};
  bool haveShell = false;
  int epollDescriptor = -1;
  int resizeRead = -1;
  int resizeWrite = -1;
  struct sigaction previousWinch {};
  // The dispositions ncurses may change, as they were before it started.
  struct sigaction beforeCurses[5]{};
  bool signalsNoted = false;
  int colours = 0;
  ShownCells shown;
  page::TextPage last;
  bool shownOnce = false;
  bool resizePending = false;
  int cursorRow = -1;
  int cursorColumn = -1;
  int hiddenRow = 0;        // the page row this terminal leaves out
  bool cursorShown = true;  // as ncurses starts
  std::deque<codec::KeyPress> pending;
  bool pendingHalf = false;  // the 0 of the first pending key has been read
  // Characters that curses gave one by one, for the keys it did not know.
  codec::KeySequenceDecoder sequences;
  bool open = false;
  bool lost = false;  // the terminal hung up
};

namespace terminal_detail {

// Set with each byte written to the resize pipe, so an update drains the pipe
// only when the window changed rather than asking it every second.
extern volatile sig_atomic_t resize_noted;

void WriteAll(int descriptor, std::string_view bytes);
// Sends what ncurses has drawn since the last time, in one write.
void Forward(TerminalDisplay::State& s);

}  // namespace terminal_detail
}  // namespace platform
