#include "settings/paths.h"

#include <string>

#include "platform/files/files.h"

std::string ExtractWord(std::string_view text, char delimiter, int field) {
  if (field <= 0) return {};
  int current = 1;
  std::size_t start = 0;
  while (current < field) {
    std::size_t next = text.find(delimiter, start);
    if (next == std::string_view::npos) return {};
    start = next + 1;
    ++current;
  }
  std::size_t end = text.find(delimiter, start);
  return std::string(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  return platform::CanOpenForReadWrite(name);
}
