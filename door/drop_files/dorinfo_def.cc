#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/door.h"
#include "door/drop_files/drop_lines.h"
#include "door/text_reading.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::size_t kNameWidth = BoundedText<35>::kMaximum;

// The drop file's lines, one at a time, read through a small buffer. Only a
// CR ends a line here (an LF of its own is the line's, as the DOS door read
// it); 1Ah and the physical end both end the file, after which every line is
// empty.
class LineReader {
 public:
  explicit LineReader(platform::InputFile& file) : file_(file) {}

  // Hands every character of the next line to take, in order.
  template <typename Take>
  void ReadLine(Take&& take) {
    std::uint8_t byte = 0;
    while (NextByte(byte)) {
      const DropLineEnds::Byte kind = ends_.Take(static_cast<char>(byte));
      if (kind == DropLineEnds::Byte::kText) take(static_cast<char>(byte));
      // No byte past 1Ah is read: the file ends there.
      if (kind == DropLineEnds::Byte::kFileEnd) ended_ = true;
      if (kind == DropLineEnds::Byte::kLineEnd || ended_) return;
    }
  }

  void SkipLine() {
    ReadLine([](char) {});
  }

  // The line's first characters, as many as a field of that width can use;
  // whether the line was empty is still known from what is kept.
  std::string LinePrefix(std::size_t width) {
    std::string kept;
    ReadLine([&](char c) {
      if (kept.size() < width) kept += c;
    });
    return kept;
  }

  std::int32_t LineNumber() {
    NumberReader number;
    ReadLine([&](char c) { number.Take(c); });
    return number.Value();
  }

 private:
  bool NextByte(std::uint8_t& byte) {
    if (ended_) return false;
    if (next_ == filled_) {
      platform::Result<std::size_t> read = file_.Read(buffer_.data(), buffer_.size());
      if (!read) platform::RunError(read.Code());
      filled_ = *read;
      next_ = 0;
      if (filled_ == 0) {
        ended_ = true;
        return false;
      }
    }
    byte = buffer_[next_++];
    return true;
  }

  platform::InputFile& file_;
  std::array<std::uint8_t, 512> buffer_{};
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
  DropLineEnds ends_{false};
};

}  // namespace

void ReadDropFile(std::string_view directory) {
  std::string name(directory);
  if (DoorState.NodeDropFile) {
    name += "DORINFO" + IntToText(DoorState.NodeNumber) + ".DEF";
  } else {
    name += "DORINFO1.DEF";
  }

  // There is no deny-write sharing mode to ask for here, so ShareLoaded makes
  // no difference: the file is always opened for reading only.
  platform::InputFile file;
  if (!file.Open(name)) {
    DoorState.DoorError = kDropFileNotOpened;
    return;
  }
  LineReader lines(file);

  for (int skipped = 1; skipped <= 3; ++skipped) lines.SkipLine();

  // Only the digit after "COM" counts: COM10 is port 1.
  NumberReader port;
  std::size_t position = 0;
  lines.ReadLine([&](char c) {
    if (position++ == 3) port.Take(c);
  });
  DoorState.ComPort = port.Value();

  // "2400 BAUD,N,8,1": the number is what comes before the first blank.
  NumberReader speed;
  bool blankSeen = false;
  lines.ReadLine([&](char c) {
    if (c == ' ') blankSeen = true;
    if (!blankSeen) speed.Take(c);
  });
  DoorState.BaudRate = speed.Value();

  lines.SkipLine();

  std::string userName = lines.LinePrefix(kNameWidth);
  std::string lastName = lines.LinePrefix(kNameWidth);
  if (!lastName.empty()) userName += " " + lastName;
  DoorState.UserName = ProperCase(std::string_view(userName).substr(0, kNameWidth));
  DoorState.UserAlias = DoorState.UserName;

  lines.SkipLine();

  DoorState.GraphicsMode = static_cast<std::uint8_t>(lines.LineNumber() & 0xFF);

  lines.SkipLine();

  // Minutes to seconds as 32-bit arithmetic does it: a huge count wraps.
  auto minutes = static_cast<std::uint32_t>(lines.LineNumber());
  DoorState.SecondsLeft = static_cast<std::int32_t>(minutes * 60u);

  file.Close();
}
