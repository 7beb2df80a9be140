// brinvale-config quotes what was typed and the names of files in its
// messages; none of their control characters may reach the terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tools/config_tool.h"

namespace {

// A byte that a terminal would act on, other than the end of a line.
bool HoldsControl(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
  }
  return false;
}

TEST(ConfigToolMessages, ShowControlCharactersOfWhatWasTypedAsEscapes) {
  fixture::TempDir directory;
  const std::string missing = directory.PathOf("gone\x1B[2J.cfg");
  struct Case {
    std::vector<std::string> words;
    std::string shows;
  };
  const std::vector<Case> cases = {
      {{"set", "HeaderTitle=\x1B]2;INJECTED\a"}, "HeaderTitle=\\e]2;INJECTED\\a"},
      {{"set", "BbsPath=C:\\\x1B[5m"}, "BbsPath=C:\\\\e[5m"},
      {{"set", "LowestSpeed=\x1B[1m"}, "LowestSpeed=\\e[1m"},
      {{"set", "ShowHandles=\r"}, "ShowHandles=\\r"},
      {{"set",
        "Head\x1B"
        "c=1"},
       "Head\\ec=1: no field is named Head\\ec"},
      {{"set", "my.cfg", "Title\x07"}, "Title\\a: expected NAME=VALUE"},
      {{"init", "--bbs-path=\x1B]0;x\x07\\"}, "BbsPath=\\e]0;x\\a\\"},
      {{"--colour\x1B[31m"}, "unknown option --colour\\e[31m"},
      {{"preview",
        "--charset=\x9B"
        "2J"},
       "--charset=\\x9B2J: expected cp437 or utf8"},
      {{"frob\x1B"}, "unknown command frob\\e"},
      {{"show", missing}, directory.PathOf("gone\\e[2J.cfg") + " does not exist"},
      {{"set", missing, "LowestSpeed=300"}, directory.PathOf("gone\\e[2J.cfg") + " does not exist"},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> arguments(c.words.begin(), c.words.end());
    std::string out, err;
    int code = RunConfigTool(arguments, out, err);
    SCOPED_TRACE(c.shows);
    EXPECT_NE(code, kToolOk);
    EXPECT_NE(err.find(c.shows), std::string::npos) << err;
    EXPECT_FALSE(HoldsControl(err)) << err;
    EXPECT_FALSE(HoldsControl(out)) << out;
  }
}

TEST(ConfigToolMessages, ShowControlCharactersOfAFileNameAsEscapesInWhatIsDone) {
  fixture::TempDir directory;
  const std::string name = directory.PathOf("new\x1B]2;X\x07.cfg");
  const std::string shown = directory.PathOf("new\\e]2;X\\a.cfg");
  struct Step {
    std::vector<std::string> words;
    std::string shows;
  };
  const std::vector<Step> steps = {
      {{"init", name}, "Wrote " + shown + " (67 bytes)."},
      {{"show", name}, shown + ": 67 bytes, one whole record."},
      {{"set", name, "LowestSpeed=2400"}, shown + ": no change."},
  };
  for (const Step& step : steps) {
    std::vector<std::string_view> arguments(step.words.begin(), step.words.end());
    std::string out, err;
    ASSERT_EQ(RunConfigTool(arguments, out, err), kToolOk) << err;
    EXPECT_NE(out.find(step.shows), std::string::npos) << out;
    EXPECT_FALSE(HoldsControl(out)) << out;
  }
}

}  // namespace
