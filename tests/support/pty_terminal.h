#pragma once

// Pseudo-terminals for tests (the sysop's screen, a caller's terminal or
// serial line), and an xterm-like screen (libvterm, UTF-8) that shows what
// was written to one.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "codepage/cp437.h"
#include "gtest/gtest.h"

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A new pseudo-terminal's two ends, neither of them a controlling terminal
// nor inherited by a program started; whoever opens it closes them. Both are
// -1 when none could be had.
struct PtyEnds {
  int master = -1;
  int device = -1;
  std::string name;  // the device's path
};

inline PtyEnds OpenPtyEnds() {
  PtyEnds ends;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return ends;
  const char* name =
      ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  int device = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (device < 0) {
    ::close(master);
    return ends;
  }
  return PtyEnds{master, device, name};
}

// The sysop's terminal: 80 x 25, its master end never blocking a read.
class Pty {
 public:
  Pty() {
    PtyEnds ends = OpenPtyEnds();
    master_ = ends.master;
    slave_ = ends.device;
    name_ = ends.name;
    if (!Ok()) return;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool Ok() const { return master_ >= 0 && slave_ >= 0; }
  int Slave() const { return slave_; }
  int Master() const { return master_; }
  // The device's name, as a sysop would give it to --local.
  const std::string& Name() const { return name_; }
  // The terminal goes away, as when the sysop closes its window.
  void HangUp() {
    ::close(master_);
    master_ = -1;
  }
  void Type(std::string_view keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Everything the display has written so far.
  std::string Drain() {
    std::string got;
    if (master_ < 0) return got;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

// An xterm-like screen of the pseudo-terminal's size.
class Screen {
 public:
  Screen() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  char32_t Character(int column, int row) const {
    VTermScreenCell cell = Cell(column, row);
    return cell.chars[0] == 0 ? U' ' : cell.chars[0];
  }
  // The xterm colour index of a cell's foreground, or -1 when not indexed.
  int Foreground(int column, int row) const {
    VTermScreenCell cell = Cell(column, row);
    return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
  }
  int Background(int column, int row) const {
    VTermScreenCell cell = Cell(column, row);
    return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
  }
  // One row as UTF-8 with trailing blanks trimmed.
  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= 80; ++column) codepage::AppendUtf8(text, Character(column, row));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::string Dump() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += RowText(row) + "\n";
    return text;
  }
  std::pair<int, int> Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};
