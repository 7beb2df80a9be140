#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text for the caller beyond the plain operations of door/door.h.
//
// The plain calls (DoorWrite, DoorWriteLn, CodeWrite, ...) take code page 437
// bytes, as the PC shows them, and send them as they are; the caller's line
// turns them into UTF-8 for a UTF-8 terminal. A door's source is UTF-8, so
// its own strings go through the *Utf8 calls, or Utf8ToCp437 for any other
// call, which turn them into code page 437 first.

// The code page 437 form of a UTF-8 text: ASCII, control codes included,
// stays as it is; a character the code page shows from 80h up becomes its
// byte; one it lacks becomes its stand-in (a Latin letter without its accent,
// typographic quotes and dashes their ASCII forms, the ellipsis "...", the
// bullet its small bullet) or, with none, '?'; each piece of malformed UTF-8
// becomes one '?'. The PC's glyphs for control bytes (a smiley for 01h) are
// never produced, so no text can carry a control code it did not have.
std::string Utf8ToCp437(std::string_view utf8);
void DoorWriteUtf8(std::string_view utf8);
void DoorWriteLnUtf8(std::string_view utf8, std::int16_t count = 1);

// Colour-code text: a backtick and a code character switch the colour for
// what follows: "0" to "9" colours 0 to 9, "^" 10, "!" 11, "@" 12, "#" 13,
// "$" 14, "%" 15 (light green, light cyan, light red, light magenta, yellow,
// white), on black. A backtick followed by anything else is shown, with that
// character. CodeWriteLn ends the line.
void CodeWrite(std::string_view text);
void CodeWriteLn(std::string_view text);
void CodeWriteUtf8(std::string_view utf8);
void CodeWriteLnUtf8(std::string_view utf8);
// The code character of colour 0 to 15 ('0' to '9', then '^', '!', '@',
// '#', '$', '%'); '\0' for any other number.
char ColourCode(int colour);
// The same on the sysop's screen alone, where "0" is light green and "^" no
// code.
void LocalCodeWriteLn(std::string_view text);
// The text without its colour codes: every backtick goes, with the character
// after it, which is how wide the text shows.
std::string StripCodes(std::string_view text);

// Display files: NAME.ANS (ANSI), NAME.AVT (AVATAR) and NAME.ASC (plain
// text), code page 437 text with the screen codes of their emulation, sent
// as they are (a UTF-8 caller gets UTF-8, as for everything else; an ANSI
// clear screen is followed by a cursor home, as the door's own is) and shown
// on the sysop's screen as the caller's terminal shows them. Each ends at the
// first 1Ah, so a SAUCE record after it is never shown, and a file that ends
// inside an escape code is followed by a CAN, which ends it, so the door's
// next text shows whole.
struct DisplayFileOptions {
  // Stops after every screen with a prompt: N (or Ctrl-C, Ctrl-K, Esc) stops
  // the file, C sends the rest without stopping, any other key goes on.
  bool pause = false;
  // Rows of the caller's screen: a pause comes after one less line ends, a
  // form feed starts a new screen. 0: the caller's screen height, as
  // DoorScreenSize gives it when the file is sent.
  int screenRows = 0;
  // A key typed while the file is sent stops it; the key stays for the next
  // DoorGetKey, so a menu shown from a file takes it as the choice.
  bool stopOnKey = false;
  // The pause's prompt, in code page 437; it is erased once answered. A copy
  // of its own, so that it may come from a string built for the call.
  std::string prompt = "More (Y/n/c)? ";
};

enum class DisplayEnd : std::uint8_t {
  kShown,     // sent whole
  kStopped,   // a key stopped it, at a pause or while it was sent
  kNotFound,  // no file for the caller's emulation (or the door is not open)
};

// The file DoorSendFile sends for the caller's emulation, as a Linux name.
// A NAME with an extension is that file whatever the emulation; otherwise
// ANSI callers get NAME.ANS, else NAME.ASC; AVATAR callers NAME.AVT, else
// NAME.ANS, else NAME.ASC; plain-text callers NAME.ASC only, since escape
// codes would show as text. Names are found as DOS finds them (any case,
// backslashes).
// The name is the door's own and is followed wherever it leads: "..", an
// absolute name and a symbolic link out of the directory included. A name
// built from what a caller typed goes to DoorSendFileIn (kit/screens/display_files.h),
// which keeps to one directory.
std::optional<std::string> FindDisplayFile(std::string_view name);
DisplayEnd DoorSendFile(std::string_view name, const DisplayFileOptions& options = {});
