#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// A text with a declared maximum: what is assigned to it is cut to that
// length, as the session record's fixed-width texts are.
template <std::size_t N>
class BoundedText {
 public:
  static constexpr std::size_t kMaximum = N;

  BoundedText() = default;
  BoundedText(std::string_view text) : value_(text.substr(0, N)) {}  // NOLINT: implicit by design
  BoundedText(const char* text) : BoundedText(std::string_view(text)) {}
  BoundedText(const std::string& text) : BoundedText(std::string_view(text)) {}

  BoundedText& operator=(std::string_view text) {
    // Copied first: the text may be a view of this very value.
    std::string cut(text.substr(0, N));
    value_ = std::move(cut);
    return *this;
  }
  BoundedText& operator=(const char* text) { return *this = std::string_view(text); }
  BoundedText& operator=(const std::string& text) { return *this = std::string_view(text); }

  const std::string& str() const { return value_; }
  operator std::string_view() const { return value_; }
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }

  friend bool operator==(const BoundedText& a, std::string_view b) { return a.value_ == b; }

 private:
  std::string value_;
};
