#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "door/drop_files/drop_lines.h"
#include "platform/base/result.h"

// Streams a drop file of text lines into its lines a block at a time, so a
// file of any size costs one block of memory. A file that cannot be opened
// says why it was not, one that fails while read names itself.
platform::Result<void> FeedDropText(const std::string& path, std::string_view fileName,
                                    DropLines& lines);

// Where a drop file of text lines is found and how much of it is kept.
struct DropTextLayout {
  std::string_view fileName;
  int linesKept;
  std::size_t lineLimit;
};

// The reader of one drop file format, fed the file a piece at a time so that
// no file, however long, is ever held whole: the lines the format keeps, each
// up to what a field can use, then the format's reading of them. The format's
// record names its layout, kLayout, and reads itself from the lines with
// FromLines, which is given whatever Finish is given.
template <typename Record>
class DropTextParser {
 public:
  void Feed(std::string_view bytes) { lines_.Feed(bytes); }
  platform::Result<void> FeedFile(const std::string& path) {
    return FeedDropText(path, Record::kLayout.fileName, lines_);
  }
  // The record once every piece is in, or why it cannot be read.
  template <typename... Given>
  platform::Result<Record> Finish(const Given&... given) {
    lines_.Finish();
    return Record::FromLines(lines_, given...);
  }

 private:
  DropLines lines_{Record::kLayout.linesKept, Record::kLayout.lineLimit};
};

template <typename Record, typename... Given>
platform::Result<Record> ParseDropText(std::string_view bytes, const Given&... given) {
  DropTextParser<Record> parser;
  parser.Feed(bytes);
  return parser.Finish(given...);
}

// The file at a path (a DOS-style name, any case), or why it is missing,
// unreadable or malformed, its name first.
template <typename Record, typename... Given>
platform::Result<Record> ReadDropText(const std::string& path, const Given&... given) {
  DropTextParser<Record> parser;
  if (platform::Result<void> fed = parser.FeedFile(path); !fed) return platform::Failure{fed.Why()};
  platform::Result<Record> read = parser.Finish(given...);
  if (!read) return platform::Failure{std::string(Record::kLayout.fileName) + ": " + read.Why()};
  return *read;
}

// The format's file in a drop directory.
template <typename Record>
platform::Result<Record> ReadDropTextIn(std::string_view directory) {
  return ReadDropText<Record>(std::string(directory) + std::string(Record::kLayout.fileName));
}
