/*
 * Checks with a table of arguments how one option word is split into a name and an optional value,
 * where a missing value and an empty one are different results.
 */
#include "kit/door_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

struct SplitCase {
  std::string_view argument;
  std::string_view name;
  // Nullopt means the argument has no equals sign: --telnet gives nullopt, while --log= gives an
  // empty value.
  std::optional<std::string_view> value;
};

// Both command lines, the program's and every kit door's, read their options
// through this one split.
TEST(SplitOption, TheValueIsWhatFollowsTheFirstEqualsSign) {
  const std::vector<SplitCase> cases = {
      {"--node=2", "node", "2"},
      {"--telnet", "telnet", std::nullopt},
      {"--log=", "log", ""},
      {"--log=/var/log/door=1.log", "log", "/var/log/door=1.log"},
      {"--drive=E:/srv/bbs", "drive", "E:/srv/bbs"},
      {"--=2", "", "2"},
      {"--", "", std::nullopt},
      {"--local= /dev/pts/3", "local", " /dev/pts/3"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.argument);
    const OptionWord word = SplitOption(c.argument);
    EXPECT_EQ(word.name, c.name);
    EXPECT_EQ(word.value, c.value);
  }
}

}  // namespace
