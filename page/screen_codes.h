#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/escape_reader.h"
#include "page/text_page.h"

namespace page {

// What a caller's terminal does with a display file's screen codes, done on
// the sysop's page, so the sysop sees the picture and not its escape bytes.
// The codes may arrive split across any number of pieces.
class ScreenCodes {
 public:
  enum class Kind : std::uint8_t {
    kPlain,   // every byte shows, as the page shows it; a form feed clears
    kAnsi,    // ESC [ sequences: colour, cursor moves, clears
    kAvatar,  // the AVATAR level 0 commands, and ANSI's sequences too
  };

  ScreenCodes(TextPage& page, Kind kind) : page_(page), kind_(kind) {}

  // Shows the bytes. Without bells, a bell among the text rings nothing on
  // the page, while one that ends an escape string still ends it.
  void Write(std::string_view bytes, bool bells = true);

  // Where the escapes written so far leave a terminal's reading of them. An
  // ANSI page takes every byte through it, so it is the caller's too.
  const EscapeReader& Escapes() const { return escapes_; }

 private:
  enum class State : std::uint8_t {
    kText,
    kAvatarCommand,
    kAvatarArguments,
    kRepeatCharacter,
    kRepeatCount,
  };

  void Take(std::uint8_t byte);
  // The control bytes that Take must read itself rather than the page show
  // as text, one bit each.
  std::uint32_t CodeStarts() const;
  void RunSequence();
  void RunAvatar();
  void SelectGraphics();
  void MoveTo(int column, int row);
  void ClearCells(int fromColumn, int fromRow, int toColumn, int toRow);

  TextPage& page_;
  Kind kind_;
  State state_ = State::kText;
  EscapeReader escapes_;
  bool bells_ = true;
  std::uint8_t command_ = 0;
  std::string arguments_;
  std::uint8_t repeated_ = 0;
  int savedColumn_ = 1;
  int savedRow_ = 1;
};

}  // namespace page
