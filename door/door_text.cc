#include "door/door_text.h"

#include <algorithm>
#include <array>
#include <vector>

#include "codepage/cp437.h"
#include "door/door.h"
#include "page/escape_reader.h"
#include "page/screen_codes.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"

namespace {

constexpr char kEndOfFile = '\x1A';
constexpr char kFormFeed = '\x0C';
constexpr char kLineFeed = '\n';
// The longest piece sent between two looks at the keyboard and the carrier:
// as much as the line's buffer holds, so that a piece is one write and a key
// stops the file within what one write sends.
constexpr std::size_t kPiece = 16384;

using Kind = page::ScreenCodes::Kind;

// The extension's emulation: what the file's screen codes are.
Kind KindOf(std::string_view path) {
  std::string extension = UpperCase(path.substr(std::min(path.size(), path.rfind('.') + 1)));
  if (extension == "ANS") return Kind::kAnsi;
  if (extension == "AVT") return Kind::kAvatar;
  return Kind::kPlain;
}

bool HasExtension(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return last.find('.') != std::string_view::npos;
}

std::vector<std::string_view> ExtensionsFor(std::uint8_t graphicsMode) {
  switch (graphicsMode) {
    case kAnsi:
      return {".ANS", ".ASC"};
    case kAvatar:
      return {".AVT", ".ANS", ".ASC"};
    default:
      return {".ASC"};
  }
}

enum class PauseAnswer { kGoOn, kRunOn, kStop };

PauseAnswer Pause(std::string_view prompt) {
  DoorWrite(prompt);
  std::uint8_t key = 0;
  // A door that asked not to wait gets 0 each second; the pause waits anyway.
  while (key == 0 && DoorState.DoorIsOpen) key = DoorGetKey();
  DoorWrite("\r" + std::string(prompt.size(), ' ') + "\r");
  switch (key) {
    case 'n':
    case 'N':
    case 0x03:  // Ctrl-C
    case 0x0B:  // Ctrl-K
    case 0x1B:  // Esc
      return PauseAnswer::kStop;
    case 'c':
    case 'C':
      return PauseAnswer::kRunOn;
    default:
      return PauseAnswer::kGoOn;
  }
}

// Finds each ESC [ 2 J of a file's screen codes, however the file is cut:
// most terminals leave the cursor where it was after it, while the art was
// drawn for the PC's, which went home, as the door's own clear screen does.
class ClearFinder {
 public:
  // How many bytes of the piece end at the next clear, or 0 when none does.
  std::size_t NextEnd(std::string_view piece) {
    static constexpr std::string_view kClear = "\x1B[2J";
    for (std::size_t i = 0; i < piece.size(); ++i) {
      if (matched_ == 0) {
        // Most of a file is no clear at all: skip to the next escape.
        i = piece.find(kClear[0], i);
        if (i == std::string_view::npos) return 0;
      }
      const char c = piece[i];
      matched_ = c == kClear[matched_] ? matched_ + 1 : (c == kClear[0] ? 1 : 0);
      if (matched_ == kClear.size()) {
        matched_ = 0;
        return i + 1;
      }
    }
    return 0;
  }

 private:
  std::size_t matched_ = 0;
};

// How much of `bytes` goes before the next pause: up to the line feed that
// ends the screen, counting `lines` on, a form feed starting a new screen.
std::size_t UpToPause(std::string_view bytes, int& lines, int linesPerScreen) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kFormFeed) {
      lines = 0;
    } else if (bytes[i] == kLineFeed && ++lines >= linesPerScreen) {
      return i + 1;
    }
  }
  return bytes.size();
}

// One piece of the file to the caller as it is, and to the sysop's page as
// the caller's terminal shows it. An ANSI page reads every byte through the
// same escape reader as the caller's terminal, so while each piece reaches
// the page the caller's reading is the page's, read once for both.
class FileSender {
 public:
  FileSender(page::TextPage& page, Kind kind)
      : local_(page, kind), pageReads_(kind == Kind::kAnsi && DoorState.LocalOutput) {}

  void Send(std::string_view piece) {
    if (pageReads_ && !DoorState.LocalOutput) TakeOver();
    if (!pageReads_) caller_.Follow(piece);
    if (DoorState.LocalOutput) local_.Write(piece, DoorState.LocalBell);
    RemoteWriteLn(piece, 0);
  }

  // A code the file leaves unfinished would swallow the start of what the
  // door sends next: the caller's terminal is told to drop it. The page
  // stays as the bytes left it, so from then on the two readings part.
  void EndSequence() {
    if (!(pageReads_ ? local_.Escapes() : caller_).Inside()) return;
    TakeOver();
    RemoteWriteLn("\x18", 0);  // CAN
    caller_.Take(0x18);
  }

 private:
  void TakeOver() {
    if (!pageReads_) return;
    caller_ = local_.Escapes();
    pageReads_ = false;
  }

  page::ScreenCodes local_;
  page::EscapeReader caller_;
  bool pageReads_;
};

}  // namespace

std::string Utf8ToCp437(std::string_view utf8) {
  return codepage::Utf8ToCp437(utf8);
}

void DoorWriteUtf8(std::string_view utf8) {
  DoorWrite(codepage::Utf8ToCp437(utf8));
}

void DoorWriteLnUtf8(std::string_view utf8, std::int16_t count) {
  DoorWriteLn(codepage::Utf8ToCp437(utf8), count);
}

void CodeWriteUtf8(std::string_view utf8) {
  CodeWrite(codepage::Utf8ToCp437(utf8));
}

void CodeWriteLnUtf8(std::string_view utf8) {
  CodeWriteLn(codepage::Utf8ToCp437(utf8));
}

std::optional<std::string> FindDisplayFile(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (HasExtension(name)) return platform::FindFile(name);
  for (std::string_view extension : ExtensionsFor(DoorState.GraphicsMode)) {
    if (auto found = platform::FindFile(std::string(name) + std::string(extension))) return found;
  }
  return std::nullopt;
}

DisplayEnd DoorSendFile(std::string_view name, const DisplayFileOptions& options) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return DisplayEnd::kNotFound;
  std::optional<std::string> path = FindDisplayFile(name);
  platform::InputFile file;
  if (!path || !file.Open(*path)) return DisplayEnd::kNotFound;

  const Kind kind = KindOf(*path);
  // Whatever the file's kind, the caller's terminal reads its escapes.
  FileSender sender(platform::Page(), kind);
  auto endSequence = [&sender] { sender.EndSequence(); };
  const bool codes = kind != Kind::kPlain;
  ClearFinder clears;
  // The file leaves the caller's terminal in colours the record does not
  // know, so the next colour is sent whole, behind a reset.
  auto handBack = [&endSequence] {
    endSequence();
    DoorState.LastForeground = 0xFF;
    DoorState.BlinkOn = true;
  };
  const int rows = options.screenRows > 0 ? options.screenRows : DoorScreenSize().height;
  const int linesPerScreen = std::max(rows - 1, 1);
  int lines = 0;
  bool pausing = options.pause;
  std::array<std::uint8_t, kPiece> buffer{};
  for (;;) {
    const platform::Result<std::size_t> read = file.Read(buffer.data(), buffer.size());
    if (!read) platform::RunError(read.Code());
    const std::size_t got = *read;
    if (got == 0) break;
    std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), got);
    const std::size_t end = bytes.find(kEndOfFile);
    const bool last = end != std::string_view::npos;
    if (last) bytes = bytes.substr(0, end);
    while (!bytes.empty()) {
      if (options.stopOnKey && DoorKeyWaiting()) {
        handBack();
        return DisplayEnd::kStopped;
      }
      if (DoorState.BaudRate != 0 && !platform::TheLine().Status(DoorState.ComPort - 1).carrier) {
        DoorState.OnCarrierLost();
      }
      std::size_t size = std::min(bytes.size(), kPiece);
      if (pausing) size = UpToPause(bytes.substr(0, size), lines, linesPerScreen);
      const std::string_view piece = bytes.substr(0, size);
      bytes.remove_prefix(size);
      if (codes) {
        std::string_view rest = piece;
        while (const std::size_t upTo = clears.NextEnd(rest)) {
          sender.Send(rest.substr(0, upTo));
          RemoteWriteLn("\x1B[H", 0);
          rest.remove_prefix(upTo);
        }
        sender.Send(rest);
      } else {
        sender.Send(piece);
      }
      if (!pausing || lines < linesPerScreen) continue;
      lines = 0;
      endSequence();
      const PauseAnswer answer = Pause(options.prompt);
      if (answer == PauseAnswer::kStop) {
        handBack();
        return DisplayEnd::kStopped;
      }
      if (answer == PauseAnswer::kRunOn) pausing = false;
    }
    if (last) break;
  }
  handBack();
  return DisplayEnd::kShown;
}
