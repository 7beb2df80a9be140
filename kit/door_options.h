#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/seam/session_options.h"

// The options every door on the kit takes, with one meaning and one set of
// messages wherever they are given.

struct DriveMapping {
  char letter = 0;  // upper case
  std::string directory;
};

struct DoorOptions {
  platform::SessionOptions session;
  // --line was given, so no drop file may choose the line instead.
  bool lineGiven = false;
  // --charset was given, so no drop file may choose the charset instead.
  bool charsetGiven = false;
  std::optional<std::int32_t> speed;
  std::vector<DriveMapping> drives;
  std::optional<std::string> watchDir;
  // --node=N: the node a session publishes its page as.
  std::optional<int> node;
  bool help = false;
  bool version = false;
};

// An argument that begins with "--", split into the option's name and its
// value after the first '=', if it has one ("--log=a=b" is log, "a=b").
struct OptionWord {
  std::string_view name;
  std::optional<std::string_view> value;
};
OptionWord SplitOption(std::string_view argument);

// One option by its name (without "--") and its value after '=', if any.
// False when the name is none of the options every door takes, true when it
// is one and was taken, and a failure saying what was wrong when it is one
// and its value will not do.
platform::Result<bool> ParseDoorOption(std::string_view name, std::optional<std::string_view> value,
                                       DoorOptions& options);

// Whether NAME is one of those options that take a value after '='.
bool DoorOptionTakesValue(std::string_view name);

// An option given as "--NAME WORD" that wanted its value after '=' is
// refused with the form that works: `error`, then "; write --NAME=WORD, with
// '=' and no blank" (WORD quoted for the shell when it needs it). The word is
// never taken as the value, since a drop path is a bare word too and a
// forgotten value would swallow it.
std::string WithTheFormThatWorks(std::string_view error, std::string_view name,
                                 std::string_view word);

// The help text's lines for those options.
extern const std::string_view kDoorOptionsHelp;

// Their names without "--", for the nearest one to a name mistyped.
inline constexpr std::string_view kDoorOptionNames[] = {
    "line",        "telnet",    "charset", "speed", "drive", "local",
    "dump-screen", "watch-dir", "node",    "log",   "help",  "version"};

// A character set by any of its usual names, in any letter case, with or
// without hyphens: UTF-8 (utf8, csUTF8), code page 437 (cp437, IBM437, 437,
// csPC8CodePage437) or auto.
std::optional<platform::Charset> CharsetNamed(std::string_view name);

// A whole decimal number in a range; nothing before or after it.
template <typename Number>
std::optional<Number> WholeNumber(std::string_view text, Number lowest, Number highest) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc{} || stop != end) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}
