#include "door/door.h"
#include "platform/seam/seam.h"

namespace {

bool SendsToCaller() {
  return DoorState.RemoteOutput && DoorState.BaudRate != 0;
}

void Transmit(std::string_view bytes) {
  platform::TheLine().TransmitBytes(DoorState.ComPort - 1, bytes);
}

// The local echo of a text: every byte, but the bell only with LocalBell.
void Echo(std::string_view text) {
  page::TextPage& page = platform::Page();
  if (DoorState.LocalBell) {
    page.Write(text);
  } else {
    page.WriteWithoutBells(text);
  }
}

// A control sequence is built on the stack: the longest has 14 bytes.
class Sequence {
 public:
  void Add(char c) {
    if (size_ < sizeof bytes_) bytes_[size_++] = c;
  }
  void Add(std::string_view text) {
    for (char c : text) Add(c);
  }
  // Decimal without leading zeros.
  void AddNumber(std::uint8_t value) {
    if (value >= 100) Add(static_cast<char>('0' + value / 100));
    if (value >= 10) Add(static_cast<char>('0' + value / 10 % 10));
    Add(static_cast<char>('0' + value % 10));
  }
  std::string_view View() const { return {bytes_, size_}; }

 private:
  char bytes_[16] = {};
  std::size_t size_ = 0;
};

constexpr std::string_view kForegroundParts[16] = {
    "0;30;", "0;34;", "0;32;", "0;36;", "0;31;", "0;35;", "0;33;", "0;",
    "1;30;", "1;34;", "1;32;", "1;36;", "1;31;", "1;35;", "1;33;", "1;37;",
};

constexpr std::string_view kBackgroundParts[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};

// Notes whether the attribute blinks and returns it without the blink bit.
std::uint8_t TakeBlink(std::uint8_t attribute) {
  DoorState.BlinkOn = (attribute & 0x80) != 0;
  return static_cast<std::uint8_t>(attribute & 0x7F);
}

void SetAnsiColour(std::uint8_t attribute) {
  if (!SendsToCaller()) {
    // Nothing to build for a line that takes nothing; the colour is still
    // remembered as if it had been sent.
    const std::uint8_t fg = TakeBlink(attribute) % 16;
    DoorState.LastForeground = static_cast<std::uint8_t>(fg + (DoorState.BlinkOn ? 128 : 0));
    platform::Page().SetAttribute(attribute);
    return;
  }
  Sequence sequence;
  sequence.Add("\x1B[");
  if (DoorState.BlinkOn) sequence.Add("0;");
  const std::uint8_t colour = TakeBlink(attribute);
  std::uint8_t fg = colour % 16;
  std::uint8_t bg = colour / 16;
  // A blinking colour is remembered as fg + 128, so the next colour always
  // repeats its foreground behind the "0;" that cancels the blink.
  if (fg != DoorState.LastForeground) sequence.Add(kForegroundParts[fg]);
  sequence.Add(kBackgroundParts[bg]);
  if (DoorState.BlinkOn) sequence.Add(";5");
  sequence.Add('m');
  RemoteWriteLn(sequence.View(), 0);
  DoorState.LastForeground = static_cast<std::uint8_t>(fg + (DoorState.BlinkOn ? 128 : 0));
  platform::Page().SetAttribute(attribute);
}

void SetAvatarColour(std::uint8_t attribute) {
  const std::uint8_t colour = TakeBlink(attribute);
  std::uint8_t fg = colour % 16;
  const char command[] = {'\x16', '\x01', static_cast<char>(colour)};
  RemoteWriteLn(std::string_view(command, sizeof command), 0);
  if (DoorState.BlinkOn) {
    RemoteWriteLn("\x16\x02", 0);
    fg = static_cast<std::uint8_t>(fg + 128);
  }
  DoorState.LastForeground = fg;
  platform::Page().SetAttribute(attribute);
}

}  // namespace

void DoorCheck() {
  if (!DoorState.DoorIsOpen) {
    DoorState.DoorError = kDoorNotOpen;
    return;
  }
  if (DoorState.StatusRow != DoorState.StatusRowShown) DrawStatusLine();
  DoorState.DoorError = kDoorOk;
}

void DoorWrite(std::string_view text) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return;
  // Each byte is echoed before it is sent, as one pass per side.
  if (DoorState.LocalOutput) Echo(text);
  if (SendsToCaller()) Transmit(text);
}

void DoorWriteLn(std::string_view text, std::int16_t count) {
  DoorWrite(text);
  if (DoorState.DoorError != kDoorOk) return;
  for (int i = 0; i < count; ++i) {
    if (DoorState.LocalOutput) platform::Page().WriteLine();
    if (SendsToCaller()) Transmit("\r\n");
  }
}

void RemoteWriteLn(std::string_view text, std::int16_t count) {
  bool local = DoorState.LocalOutput;
  DoorState.LocalOutput = false;
  DoorWriteLn(text, count);
  DoorState.LocalOutput = local;
}

void DoorClearScreen() {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return;
  platform::Page().ClearWindow();
  switch (DoorState.GraphicsMode) {
    case kPlainText:
    case kAvatar:
      RemoteWriteLn("\x0C", 0);
      break;
    case kAnsi:
      // The screens are drawn for a terminal that homes the cursor on a clear,
      // as the PC's did; most terminals now leave it where it was.
      RemoteWriteLn("\x1B[2J\x1B[H", 0);
      break;
    default:
      break;
  }
}

void DoorGotoXY(std::uint8_t column, std::uint8_t row) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return;
  switch (DoorState.GraphicsMode) {
    case kPlainText:
      DoorState.DoorError = kNeedsAnsiOrAvatar;
      return;
    case kAnsi: {
      if (!SendsToCaller()) break;
      Sequence sequence;
      sequence.Add("\x1B[");
      sequence.AddNumber(row);
      sequence.Add(';');
      sequence.AddNumber(column);
      sequence.Add('H');
      RemoteWriteLn(sequence.View(), 0);
      break;
    }
    case kAvatar: {
      const char command[] = {'\x16', '\x08', static_cast<char>(row), static_cast<char>(column)};
      RemoteWriteLn(std::string_view(command, sizeof command), 0);
      break;
    }
    default:
      return;
  }
  platform::Page().GotoXY(column, row);
}

void DoorSetColour(std::uint8_t attribute) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return;
  switch (DoorState.GraphicsMode) {
    case kPlainText:
      if (!DoorState.KeepLocalColour) platform::Page().SetAttribute(attribute);
      DoorState.DoorError = kNeedsAnsiOrAvatar;
      break;
    case kAnsi:
      SetAnsiColour(attribute);
      break;
    case kAvatar:
      SetAvatarColour(attribute);
      break;
    default:
      break;
  }
}
