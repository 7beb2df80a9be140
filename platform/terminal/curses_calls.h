#pragma once

// The ncurses calls of the terminal display, reached through a table that
// LoadCurses fills: a door without a local screen, as most doors on a BBS
// are, never loads ncursesw and tinfo, whose pages each door would otherwise
// hold a private copy of. Below the table the calls' own names are made to
// go through it, so the display's code reads as plain ncurses.

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include "platform/base/result.h"

// clang-format off
#define BRINVALE_CURSES_FUNCTIONS(X)                                                       \
  X(assume_default_colors) X(beep) X(cbreak) X(clearok) X(curs_set) X(define_key)          \
  X(delscreen) X(endwin) X(has_colors) X(init_pair) X(intrflush) X(key_defined) X(keypad) \
  X(newterm) X(nodelay) X(noecho) X(nonl) X(resize_term) X(scrollok) X(set_escdelay)      \
  X(set_term) X(setcchar) X(start_color) X(typeahead) X(wadd_wch) X(wget_wch) X(wmove)    \
  X(wrefresh) X(keyname)
#define BRINVALE_CURSES_VARIABLES(X) X(COLORS) X(COLOR_PAIRS) X(COLS) X(LINES) X(curscr) X(stdscr)
// clang-format on

// The terminal description's calls, declared here as <term.h> has them: that
// header's capability macros (lines, columns ...) would clash with our names.
#define BRINVALE_TERMINFO_CALLS(X) X(setupterm) X(tigetstr) X(del_curterm) X(cur_term)
struct term;

namespace platform::curses {

#define BRINVALE_CURSES_POINTER(name) extern decltype(&::name) name;
BRINVALE_CURSES_FUNCTIONS(BRINVALE_CURSES_POINTER)
BRINVALE_CURSES_VARIABLES(BRINVALE_CURSES_POINTER)
#undef BRINVALE_CURSES_POINTER
extern int (*setupterm)(const char* type, int descriptor, int* error);
extern char* (*tigetstr)(const char* capability);
extern int (*del_curterm)(struct ::term* terminal);
extern struct ::term** cur_term;

}  // namespace platform::curses

namespace platform {

// Loads ncursesw once and fills the table; a failure, saying why, when it
// cannot, and the door then runs without a local screen as on a terminal
// ncurses cannot drive.
Result<void> LoadCurses();

}  // namespace platform

#ifndef BRINVALE_CURSES_TABLE
#define assume_default_colors platform::curses::assume_default_colors
#define beep platform::curses::beep
#define cbreak platform::curses::cbreak
#define clearok platform::curses::clearok
#define curs_set platform::curses::curs_set
#define define_key platform::curses::define_key
#define del_curterm platform::curses::del_curterm
#define delscreen platform::curses::delscreen
#define endwin platform::curses::endwin
#define has_colors platform::curses::has_colors
#define init_pair platform::curses::init_pair
#define intrflush platform::curses::intrflush
#define key_defined platform::curses::key_defined
#define keypad platform::curses::keypad
#define newterm platform::curses::newterm
#define nodelay platform::curses::nodelay
#define noecho platform::curses::noecho
#define nonl platform::curses::nonl
#define resize_term platform::curses::resize_term
#define scrollok platform::curses::scrollok
#define set_escdelay platform::curses::set_escdelay
#define set_term platform::curses::set_term
#define setcchar platform::curses::setcchar
#define setupterm platform::curses::setupterm
#define start_color platform::curses::start_color
#define tigetstr platform::curses::tigetstr
#define typeahead platform::curses::typeahead
#define wadd_wch platform::curses::wadd_wch
#define wget_wch platform::curses::wget_wch
#define wmove platform::curses::wmove
#define wrefresh platform::curses::wrefresh
#define keyname platform::curses::keyname
#define COLORS (*platform::curses::COLORS)
#define COLOR_PAIRS (*platform::curses::COLOR_PAIRS)
#define COLS (*platform::curses::COLS)
#define LINES (*platform::curses::LINES)
#define cur_term (*platform::curses::cur_term)
#define curscr (*platform::curses::curscr)
#define stdscr (*platform::curses::stdscr)
#endif
