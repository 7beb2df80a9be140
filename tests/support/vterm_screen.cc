#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "codepage/cp437.h"

namespace {

// ANSI.SYS and its heirs put the cursor home when they clear the screen, which
// door screens rely on; xterm and libvterm leave it where it was.
constexpr std::string_view kEraseDisplay = "\x1B[2J";
constexpr std::string_view kCursorHome = "\x1B[H";

// ANSI colour numbers run black, red, green, yellow, blue, magenta, cyan,
// white; the PC's run black, blue, green, cyan, red, magenta, brown, grey.
constexpr std::array<std::uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kDefaultForeground = 7;
constexpr std::uint8_t kDefaultBackground = 0;
constexpr std::uint8_t kBright = 8;
constexpr std::uint8_t kBlink = 0x80;
constexpr std::size_t kDifferencesShown = 8;

// Colours beyond the sixteen of the palette (256-colour or direct RGB) are
// nothing an ANSI-BBS terminal shows, and nothing the door sends; they read as
// the default so that a stray one shows up as a colour mismatch.
std::uint8_t PcColour(const VTermColor& colour, std::uint8_t fallback) {
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx >= 16) return fallback;
  std::uint8_t index = colour.indexed.idx;
  std::uint8_t bright = index >= 8 ? kBright : 0;
  return static_cast<std::uint8_t>(kAnsiToPc[index & 7u] | bright);
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string Describe(char32_t character, std::uint8_t attribute) {
  std::string text = "'";
  codepage::AppendUtf8(text, character);
  text += "' U+" + Hex(character, 4) + " attribute " + Hex(attribute, 2) + "h";
  return text;
}

}  // namespace

TerminalScreen::TerminalScreen(Encoding encoding)
    : TerminalScreen(encoding, encoding == Encoding::kCp437 ? Clear::kHomes : Clear::kStays) {}

TerminalScreen::TerminalScreen(Encoding encoding, Clear clear)
    : vterm_(vterm_new(kRows, kColumns)), encoding_(encoding), clear_(clear) {
  if (vterm_ == nullptr) throw std::runtime_error("libvterm could not make a screen");
  vterm_set_utf8(vterm_, 1);
  // Replies to status requests would only pile up in libvterm's buffer.
  vterm_output_set_callback(
      vterm_, [](const char*, std::size_t, void*) {}, nullptr);
  state_ = vterm_obtain_state(vterm_);
  // Bold is turned into the bright colours here, whatever libvterm would do.
  vterm_state_set_bold_highbright(state_, 0);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() {
  vterm_free(vterm_);
}

// A sequence's parameters past the sixteenth are dropped, as the terminal
// would drop them, before libvterm overruns its array on them.
std::string TerminalScreen::KeepSixteenParameters(std::string_view bytes) {
  constexpr std::size_t kKept = 16;
  std::string kept;
  kept.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (in_sequence_ == InSequence::kParameters && byte >= 0x30 && byte <= 0x3F) {
      if (c == ';' || c == ':') ++parameters_;
      if (parameters_ >= kKept) continue;
    } else if (byte == 0x1B) {
      in_sequence_ = InSequence::kAfterEscape;
    } else if (in_sequence_ == InSequence::kAfterEscape) {
      in_sequence_ = c == '[' ? InSequence::kParameters : InSequence::kNo;
      parameters_ = 0;
    } else if (byte >= 0x20 || byte == 0x18 || byte == 0x1A) {
      in_sequence_ = InSequence::kNo;
    }
    kept.push_back(c);
  }
  return kept;
}

void TerminalScreen::Feed(std::string_view rawBytes) {
  const std::string bytes = KeepSixteenParameters(rawBytes);
  const std::string_view callerBytes = bytes;
  if (encoding_ == Encoding::kUtf8 && clear_ == Clear::kStays) {
    vterm_input_write(vterm_, callerBytes.data(), callerBytes.size());
    return;
  }
  std::string forVterm;
  forVterm.reserve(callerBytes.size() * 3);
  for (char c : callerBytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80 && encoding_ == Encoding::kCp437) {
      // Only the upper half is translated: below 80h the bytes must reach
      // libvterm as they are, so that the controls stay controls. The glyphs
      // code page 437 has for the other low bytes are not shown here.
      codepage::AppendUtf8(forVterm, codepage::Cp437ToUnicode(byte));
      clear_matched_ = 0;
      continue;
    }
    forVterm.push_back(c);
    if (clear_ == Clear::kStays) continue;
    if (c == kEraseDisplay[clear_matched_]) {
      if (++clear_matched_ == kEraseDisplay.size()) {
        forVterm += kCursorHome;
        clear_matched_ = 0;
      }
    } else {
      clear_matched_ = c == kEraseDisplay[0] ? 1 : 0;
    }
  }
  vterm_input_write(vterm_, forVterm.data(), forVterm.size());
}

char32_t TerminalScreen::Character(int column, int row) const {
  VTermScreenCell cell{};
  VTermPos position{row - 1, column - 1};
  if (!vterm_screen_get_cell(screen_, position, &cell) || cell.chars[0] == 0) return U' ';
  return cell.chars[0];
}

std::uint8_t TerminalScreen::Attribute(int column, int row) const {
  VTermScreenCell cell{};
  VTermPos position{row - 1, column - 1};
  if (!vterm_screen_get_cell(screen_, position, &cell)) return kDefaultForeground;
  std::uint8_t foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)
                                ? kDefaultForeground
                                : PcColour(cell.fg, kDefaultForeground);
  std::uint8_t background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)
                                ? kDefaultBackground
                                : PcColour(cell.bg, kDefaultBackground);
  if (cell.attrs.bold && foreground < kBright) foreground |= kBright;
  auto attribute = static_cast<std::uint8_t>(foreground | ((background & 7u) << 4));
  if (cell.attrs.blink) attribute |= kBlink;
  return attribute;
}

std::string TerminalScreen::RowText(int row) const {
  std::string text;
  std::size_t kept = 0;
  for (int column = 1; column <= kColumns; ++column) {
    char32_t character = Character(column, row);
    codepage::AppendUtf8(text, character);
    if (character != U' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string TerminalScreen::Dump() const {
  int last = kRows;
  while (last > 0 && RowText(last).empty()) --last;
  std::string out;
  for (int row = 1; row <= last; ++row) out += RowText(row) + '\n';
  return out;
}

int TerminalScreen::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(state_, &position);
  return position.col + 1;
}

int TerminalScreen::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(state_, &position);
  return position.row + 1;
}

std::string TerminalScreen::DifferencesFrom(const page::TextPage& page, int firstRow,
                                            int lastRow) const {
  std::string out;
  std::size_t found = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const auto& cell = page.At(column, row);
      char32_t expected = codepage::Cp437ToUnicode(cell.character);
      char32_t shown = Character(column, row);
      std::uint8_t colour = Attribute(column, row);
      if (shown == expected && colour == cell.attribute) continue;
      if (found++ < kDifferencesShown) {
        out += "column " + std::to_string(column) + " row " + std::to_string(row) + ": terminal " +
               Describe(shown, colour) + ", page " + Describe(expected, cell.attribute) + "\n";
      }
    }
  }
  if (found > kDifferencesShown) {
    out += "... " + std::to_string(found - kDifferencesShown) + " more cells differ\n";
  }
  return out;
}
