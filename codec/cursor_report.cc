/*
 * Tells a UTF-8 terminal from a CP437 one, by the column its cursor reaches after a probe or by
 * its type name. The reader takes input byte by byte, holds back whatever may still become a
 * cursor report, and passes other bytes to `out` in order. A finished report never reaches `out`;
 * it waits in `report_` until taken, and its column is what CodeFromColumn judges.
 */
#include "codec/cursor_report.h"

#include <array>

#include "codepage/ascii.h"

namespace codec {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr int kLargest = 9999;

// True when `type` is `name` or `name` followed by a variant ("-256color",
// "+fkeys", ".xterm-256color").
bool IsKindOf(std::string_view type, std::string_view name) {
  if (type == name) return true;
  if (!type.starts_with(name) || type.size() == name.size()) return false;
  const char next = type[name.size()];
  // Without a separator the longer name is a different one: "st-256color" is a kind of "st", "stx"
  // is not.
  return next == '-' || next == '+' || next == '.';
}

// A decimal number of 1 to 4 digits from 1 to kLargest, or 0.
int Number(std::string_view digits) {
  // Four digits at most keep the sum far from overflow. 0 can mean failure because rows and
  // columns count from 1.
  if (digits.empty() || digits.size() > 4) return 0;
  int value = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') return 0;
    value = value * 10 + (d - '0');
  }
  return value >= 1 && value <= kLargest ? value : 0;
}

}  // namespace

std::string_view CharsetProbe() {
  // The three bytes are one box-drawing character in UTF-8 but three characters in CP437. The
  // position is asked for before the line is wiped, while the cursor still stands after them.
  return "\r\xE2\x94\x80\x1B[6n\r\x1B[K";
}

TerminalCode CodeFromColumn(int column) {
  // From column 1, one character one or two cells wide ends at 2 or 3; three single cells end at
  // 4.
  switch (column) {
    case 2:
    case 3:
      return TerminalCode::kUtf8;
    case 4:
      return TerminalCode::kCp437;
    default:
      return TerminalCode::kUnknown;
  }
}

TerminalCode CodeFromTerminalType(std::string_view type) {
  static constexpr std::array<std::string_view, 16> kUtf8Types = {
      "xterm", "rxvt", "urxvt",     "screen", "tmux", "linux", "putty", "konsole",
      "gnome", "vte",  "alacritty", "kitty",  "foot", "st",    "iterm", "iterm2"};
  static constexpr std::array<std::string_view, 6> kCp437Types = {"ansi",     "ansi-bbs", "pcansi",
                                                                  "syncterm", "scoansi",  "cp437"};
  const std::string lower = codepage::AsciiLower(type);
  // The ANSI-BBS names first: "ansi-bbs" is no variant of a UTF-8 name.
  for (std::string_view name : kCp437Types) {
    // Whole names only, so "ansi-mono" stays unknown.
    if (lower == name) return TerminalCode::kCp437;
  }
  for (std::string_view name : kUtf8Types) {
    if (IsKindOf(lower, name)) return TerminalCode::kUtf8;
  }
  return TerminalCode::kUnknown;
}

void CursorReportReader::Complete() {
  // What lies between "ESC [" and the final "R".
  std::string_view parameters = std::string_view(held_).substr(2);
  CursorReport report;
  std::size_t semicolon = parameters.find(';');
  if (semicolon != std::string_view::npos) {
    report.row = Number(parameters.substr(0, semicolon));
    // A second semicolon, as in "1;2;3", leaves "2;3" here, which Number turns into 0.
    report.column = Number(parameters.substr(semicolon + 1));
    report.valid = report.row != 0 && report.column != 0;
  }
  if (!report.valid || overlong_) report = CursorReport{};
  report_ = report;
  held_.clear();
  overlong_ = false;
}

void CursorReportReader::Feed(std::uint8_t byte, std::int64_t nowMs, std::string& out) {
  if (!held_.empty()) {
    if (held_.size() == 1) {
      if (byte == '[') {
        held_.push_back('[');
        held_ms_ = nowMs;
        return;
      }
    } else if (byte == 'R') {
      Complete();
      return;
    } else if ((byte >= '0' && byte <= '9') || byte == ';') {
      if (held_.size() < kLongest) {
        held_.push_back(static_cast<char>(byte));
      } else {
        // The byte is dropped, so the numbers held are cut short and Complete must discard them.
        overlong_ = true;
      }
      held_ms_ = nowMs;
      return;
    }
    // No report after all: what was held goes on as it came, and this byte
    // is looked at afresh.
    out += held_;
    held_.clear();
    overlong_ = false;
  }
  // On ESC ESC [ the first ESC has just gone out and the second starts a new hold.
  if (byte == kEscape) {
    held_.push_back(static_cast<char>(byte));
    held_ms_ = nowMs;
    return;
  }
  out.push_back(static_cast<char>(byte));
}

void CursorReportReader::Release(std::string& out) {
  out += held_;
  held_.clear();
  overlong_ = false;
}

void CursorReportReader::Drop() {
  held_.clear();
  overlong_ = false;
}

std::optional<CursorReport> CursorReportReader::TakeReport() {
  std::optional<CursorReport> report = report_;
  // Each report is handed over once; one not taken is overwritten by the next.
  report_.reset();
  return report;
}

}  // namespace codec
