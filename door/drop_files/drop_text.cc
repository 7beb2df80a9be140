#include "door/drop_files/drop_text.h"

#include <array>
#include <cstdint>

#include "platform/files/files.h"

platform::Result<void> FeedDropText(const std::string& path, std::string_view fileName,
                                    DropLines& lines) {
  platform::InputFile file;
  if (platform::Result<void> opened = file.Open(path); !opened) {
    return platform::Failure{opened.Why()};
  }
  std::array<std::uint8_t, 512> buffer{};
  for (;;) {
    platform::Result<std::size_t> got = file.Read(buffer.data(), buffer.size());
    if (!got) {
      return platform::Failure{std::string(fileName) + " cannot be read (error " +
                               std::to_string(got.Code()) + ")"};
    }
    if (*got == 0) return {};
    lines.Feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), *got));
  }
}
