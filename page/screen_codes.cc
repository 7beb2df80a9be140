#include "page/screen_codes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace page {
namespace {

constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kAvatarLead = 0x16;
constexpr std::uint8_t kAvatarRepeat = 0x19;

// ANSI numbers its colours red first; the PC blue first.
constexpr std::uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What each simple graphics code does to the attribute, as the bits it keeps
// and the bits it sets, so that a colour costs one look-up.
struct Graphics {
  std::uint8_t keep = 0xFF;
  std::uint8_t set = 0;
};

constexpr std::array<Graphics, 108> GraphicsCodes() {
  std::array<Graphics, 108> codes{};
  codes[0] = {0x00, 0x07};
  codes[1] = {0xFF, 0x08};
  codes[5] = {0xFF, 0x80};
  codes[22] = {0xF7, 0x00};
  codes[25] = {0x7F, 0x00};
  for (int colour = 0; colour < 8; ++colour) {
    const auto pc = kPcColour[colour];
    codes[static_cast<std::size_t>(30 + colour)] = {0xF8, pc};
    codes[static_cast<std::size_t>(40 + colour)] = {0x8F, static_cast<std::uint8_t>(pc << 4)};
    codes[static_cast<std::size_t>(90 + colour)] = {0xF8, static_cast<std::uint8_t>(pc | 0x08)};
    codes[static_cast<std::size_t>(100 + colour)] = {0x8F, static_cast<std::uint8_t>(pc << 4)};
  }
  codes[39] = {0xF8, 0x07};
  codes[49] = {0x8F, 0x00};
  return codes;
}
constexpr std::array<Graphics, 108> kGraphics = GraphicsCodes();

// How many argument bytes each AVATAR command takes after ^V and its number.
int AvatarArguments(std::uint8_t command) {
  switch (command) {
    case 0x01:
      return 1;  // attribute
    case 0x08:
      return 2;  // row, column
    default:
      return 0;
  }
}

}  // namespace

void ScreenCodes::Write(std::string_view bytes, bool bells) {
  bells_ = bells;
  const std::uint32_t codes = CodeStarts();
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = at + bytes.size();
  while (at != end) {
    if (state_ == State::kText) {
      if (escapes_.InSequence()) {
        // A sequence's parameters are read in one go; its final byte acts.
        at = escapes_.TakeParameters(at, end);
        if (at == end) return;
      } else if (!escapes_.Inside()) {
        // Text between codes goes onto the page as one run, as the page
        // writes its own; only the bytes that start a code are read alone.
        const auto* run = at;
        // Eight bytes none below the space are eight glyphs, a word at a time.
        for (std::uint64_t word; end - run >= 8; run += 8) {
          std::memcpy(&word, run, sizeof word);
          if (((word - 0x2020202020202020ull) & ~word & 0x8080808080808080ull) != 0) break;
        }
        while (run != end && (*run >= 0x20 || ((codes >> *run) & 1u) == 0)) ++run;
        if (run != at) {
          page_.Write(std::string_view(reinterpret_cast<const char*>(at),
                                       static_cast<std::size_t>(run - at)));
          at = run;
          continue;
        }
        // A colour or a move whole in the piece is read in one go.
        if (kind_ != Kind::kPlain && *at == kEscape) {
          if (const auto* next = escapes_.TakeSequence(at, end); next != at) {
            RunSequence();
            at = next;
            continue;
          }
        }
      }
    }
    Take(*at++);
  }
}

std::uint32_t ScreenCodes::CodeStarts() const {
  // Every byte at or above the space is a glyph in every kind.
  std::uint32_t codes = 1u << kFormFeed;
  if (!bells_) codes |= 1u << kBell;
  if (kind_ != Kind::kPlain) codes |= 1u << kEscape;
  if (kind_ == Kind::kAvatar) codes |= (1u << kAvatarLead) | (1u << kAvatarRepeat);
  return codes;
}

void ScreenCodes::Take(std::uint8_t byte) {
  switch (state_) {
    case State::kText:
      if (kind_ != Kind::kPlain) {
        switch (escapes_.Take(byte)) {
          case EscapeReader::Step::kText:
            break;
          case EscapeReader::Step::kTaken:
            return;
          case EscapeReader::Step::kControl:
            if (byte == kFormFeed) {
              page_.ClearWindow();
            } else {
              page_.Write(byte);
            }
            return;
          case EscapeReader::Step::kSequence:
            RunSequence();
            return;
        }
      }
      if (byte == kFormFeed) {
        page_.ClearWindow();
      } else if (byte == kBell && !bells_) {
        // A bell does nothing on the page but count.
      } else if (byte == kAvatarLead && kind_ == Kind::kAvatar) {
        state_ = State::kAvatarCommand;
      } else if (byte == kAvatarRepeat && kind_ == Kind::kAvatar) {
        state_ = State::kRepeatCharacter;
      } else {
        page_.Write(byte);
      }
      return;
    case State::kAvatarCommand:
      command_ = byte;
      arguments_.clear();
      if (AvatarArguments(command_) == 0) {
        state_ = State::kText;
        RunAvatar();
      } else {
        state_ = State::kAvatarArguments;
      }
      return;
    case State::kAvatarArguments:
      arguments_.push_back(static_cast<char>(byte));
      if (static_cast<int>(arguments_.size()) == AvatarArguments(command_)) {
        state_ = State::kText;
        RunAvatar();
      }
      return;
    case State::kRepeatCharacter:
      repeated_ = byte;
      state_ = State::kRepeatCount;
      return;
    case State::kRepeatCount:
      state_ = State::kText;
      for (int i = 0; i < byte; ++i) page_.Write(repeated_);
      return;
  }
}

void ScreenCodes::MoveTo(int column, int row) {
  const int rows = page_.WindowBottom() - page_.WindowTop() + 1;
  page_.GotoXY(std::clamp(column, 1, TextPage::kColumns), std::clamp(row, 1, rows));
}

void ScreenCodes::ClearCells(int fromColumn, int fromRow, int toColumn, int toRow) {
  const int top = page_.WindowTop();
  for (int row = fromRow; row <= toRow; ++row) {
    const int first = row == fromRow ? fromColumn : 1;
    const int last = row == toRow ? toColumn : TextPage::kColumns;
    if (last < first) continue;
    page_.PutText(first, top + row - 1,
                  std::string(static_cast<std::size_t>(last - first + 1), ' '), page_.Attribute());
  }
}

void ScreenCodes::SelectGraphics() {
  std::uint8_t attribute = page_.Attribute();
  for (std::size_t i = 0; i < escapes_.Count(); ++i) {
    const int code = escapes_.Parameter(i, 0);
    auto foreground = [&](int colour) {
      attribute = static_cast<std::uint8_t>((attribute & 0xF8) | kPcColour[colour]);
    };
    auto background = [&](int colour) {
      attribute = static_cast<std::uint8_t>((attribute & 0x8F) | (kPcColour[colour] << 4));
    };
    if ((code == 38 || code == 48) && escapes_.Parameter(i + 1, 0) == 5) {
      // A colour by its number: of the 256 the first sixteen are the PC's,
      // and the page has none of the others. Its number is no code of its own.
      const int index = escapes_.Parameter(i + 2, 0);
      i += 2;
      if (index >= 16) continue;
      if (code == 48) {
        background(index & 7);
        continue;
      }
      foreground(index & 7);
      if (index >= 8) attribute |= 0x08;
    } else if ((code == 38 || code == 48) && escapes_.Parameter(i + 1, 0) == 2) {
      i += 4;  // red, green and blue, which the page cannot show
    } else if (code < static_cast<int>(kGraphics.size())) {
      const Graphics& graphics = kGraphics[static_cast<std::size_t>(code)];
      attribute = static_cast<std::uint8_t>((attribute & graphics.keep) | graphics.set);
    }
  }
  page_.SetAttribute(attribute);
}

void ScreenCodes::RunSequence() {
  if (escapes_.Private()) return;  // such as ESC [ ? 7 h: nothing on the page changes
  const int column = page_.WhereX();
  const int row = page_.WhereY();
  const int rows = page_.WindowBottom() - page_.WindowTop() + 1;
  auto parameter = [this](std::size_t index, int fallback) {
    return escapes_.Parameter(index, fallback);
  };
  switch (escapes_.Final()) {
    case 'm':
      SelectGraphics();
      return;
    case 'H':
    case 'f':
      MoveTo(parameter(1, 1), parameter(0, 1));
      return;
    case 'A':
      MoveTo(column, row - std::max(parameter(0, 1), 1));
      return;
    case 'B':
      MoveTo(column, row + std::max(parameter(0, 1), 1));
      return;
    case 'C':
      MoveTo(column + std::max(parameter(0, 1), 1), row);
      return;
    case 'D':
      MoveTo(column - std::max(parameter(0, 1), 1), row);
      return;
    case 'J':
      switch (parameter(0, 0)) {
        case 0:
          ClearCells(column, row, TextPage::kColumns, rows);
          return;
        case 1:
          ClearCells(1, 1, column, row);
          return;
        default:
          page_.ClearWindow();
          return;
      }
    case 'K':
      switch (parameter(0, 0)) {
        case 0:
          ClearCells(column, row, TextPage::kColumns, row);
          return;
        case 1:
          ClearCells(1, row, column, row);
          return;
        default:
          ClearCells(1, row, TextPage::kColumns, row);
          return;
      }
    case 's':
      savedColumn_ = column;
      savedRow_ = row;
      return;
    case 'u':
      MoveTo(savedColumn_, savedRow_);
      return;
    default:
      return;
  }
}

void ScreenCodes::RunAvatar() {
  const int column = page_.WhereX();
  const int row = page_.WhereY();
  switch (command_) {
    case 0x01:
      page_.SetAttribute(static_cast<std::uint8_t>(arguments_[0] & 0x7F));
      return;
    case 0x02:
      page_.SetAttribute(static_cast<std::uint8_t>(page_.Attribute() | 0x80));
      return;
    case 0x03:
      MoveTo(column, row - 1);
      return;
    case 0x04:
      MoveTo(column, row + 1);
      return;
    case 0x05:
      MoveTo(column - 1, row);
      return;
    case 0x06:
      MoveTo(column + 1, row);
      return;
    case 0x07:
      ClearCells(column, row, TextPage::kColumns, row);
      return;
    case 0x08:
      MoveTo(static_cast<std::uint8_t>(arguments_[1]), static_cast<std::uint8_t>(arguments_[0]));
      return;
    default:
      return;
  }
}

}  // namespace page
