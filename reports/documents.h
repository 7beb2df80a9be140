#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "page/text_page.h"
#include "reports/call_figures.h"

// The day's calls as documents for a web page or a script: JSON from the
// figures (json_document.cc), HTML from the pages as shown (html_document.cc).
// Both are handed out piece by piece as they are made and never held whole,
// so a report needs no more memory for a long log than for a short one.
using DocumentSink = void (*)(std::string_view piece);

// Gathers a document as it is made and hands it to the sink in large pieces:
// the writers add a few bytes at a time, the system sees few large writes.
// With more than one buffer they take turns, and a piece handed on stays as
// it is until `buffers - 1` more have been: a sink may keep it that long
// (to write it on another thread) instead of copying it.
class DocumentBuffer {
 public:
  explicit DocumentBuffer(DocumentSink sink, std::size_t buffers = 1) : sink_(sink) {
    for (std::size_t i = 0; i < std::max<std::size_t>(buffers, 1); ++i) {
      buffers_.push_back(std::make_unique_for_overwrite<char[]>(kSize));
    }
    bytes_ = buffers_.front().get();
  }
  DocumentBuffer(const DocumentBuffer&) = delete;
  DocumentBuffer& operator=(const DocumentBuffer&) = delete;

  // Room for at least `size` bytes (at most kRoom) at the end, to be written
  // and then given back with Commit; what had gathered may go out first.
  static constexpr std::size_t kRoom = 16 * 1024;
  char* Room(std::size_t size) {
    if (used_ + size > kSize) Flush();
    return bytes_ + used_;
  }
  void Commit(const char* end) { used_ = static_cast<std::size_t>(end - bytes_); }
  // Where the next byte goes: the end of what was committed.
  const char* End() const { return bytes_ + used_; }

  void Put(std::string_view text) {
    while (!text.empty()) {
      const std::size_t part = std::min(text.size(), kRoom);
      char* at = Room(part);
      std::memcpy(at, text.data(), part);
      Commit(at + part);
      text.remove_prefix(part);
    }
  }
  // Hands on what has gathered once it makes a piece.
  void Pass() {
    if (used_ >= kPiece) Flush();
  }
  void Flush() {
    if (used_ == 0) return;
    sink_(std::string_view(bytes_, used_));
    used_ = 0;
    turn_ = (turn_ + 1) % buffers_.size();
    bytes_ = buffers_[turn_].get();
  }

 private:
  static constexpr std::size_t kPiece = 256 * 1024;
  static constexpr std::size_t kSize = kPiece + kRoom;
  DocumentSink sink_;
  std::vector<std::unique_ptr<char[]>> buffers_;
  std::size_t turn_ = 0;
  char* bytes_ = nullptr;  // the buffer whose turn it is
  std::size_t used_ = 0;
};

// Reads the day's files as GatherTodaysCalls does and writes the document.
void WriteJsonReport(DocumentBuffer& out);

// The page's start, saying when it was made (a local time as text), its
// screens one by one, and its end.
std::string HtmlHead(std::string_view madeAt);
// One screen as the caller saw it at a prompt, without the prompt that ends
// just before the cursor (and without its row, when nothing else is on it):
// a request to press a key means nothing on a web page.
std::string HtmlScreen(const page::TextPage& page);
// The same, added to the document.
void AppendHtmlScreen(DocumentBuffer& html, const page::TextPage& page);
std::string HtmlTail();

// Text made safe to stand in HTML, inside an element or a quoted attribute.
std::string HtmlEscape(std::string_view utf8);
