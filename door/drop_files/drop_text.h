#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/files/files.h"

// Streams a drop file of text lines through its parser a block at a time, so
// a file of any size costs one block of memory; the parser keeps what it
// reads. A file that cannot be opened says why it was not, one that fails
// while read names itself.
template <typename Parser>
platform::Result<void> FeedDropText(const std::string& path, std::string_view fileName,
                                    Parser& parser) {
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
    parser.Feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), got));
  }
}
