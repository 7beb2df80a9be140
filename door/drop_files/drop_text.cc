#include "door/drop_files/drop_text.h"

#include <array>
#include <cstdint>

#include "platform/files/files.h"

platform::Result<void> FeedDropText(const std::string& path, std::string_view fileName,
                                    DropLines& lines) {
  platform::InputFile file;
  if (file.Open(path) != 0) return platform::Failure{platform::WhyNotOpened(path, false)};
  std::array<std::uint8_t, 512> buffer{};
  for (;;) {
    int error = 0;
    std::size_t got = file.Read(buffer.data(), buffer.size(), error);
    if (error != 0) {
      return platform::Failure{std::string(fileName) + " cannot be read (error " +
                               std::to_string(error) + ")"};
    }
    if (got == 0) return {};
    lines.Feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), got));
  }
}
