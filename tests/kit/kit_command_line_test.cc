#include "kit/kit_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "program/command_line.h"

namespace {

bool TakeColour(std::string_view name, std::optional<std::string_view> value, std::string& error) {
  if (name != "colour" && name != "question" && name != "fast") return false;
  if (!value && name != "fast") error = "--" + std::string(name) + " needs a value";
  return true;
}

KitDoor Door() {
  KitDoor door;
  door.name = "Test Door";
  door.command = "test-door";
  door.version = "2.5";
  door.about = "Tests the kit.\n";
  door.options =
      "  --colour=N             the door's own option\n"
      "  --question=TEXT        what to ask, in the door's words\n"
      "                         --frobnicate is named here but no option\n"
      "  --fast                 a flag of the door's\n";
  door.option = &TakeColour;
  return door;
}

TEST(KitCommandLine, GivesTheDoorItsOptionsAndTheWordsAfterTheDropPath) {
  KitCommandLine line = ParseKitCommandLine(
      {"--colour=3", "/srv/bbs/node 1", "--line=fd:5", "one", "--telnet", "two"}, Door());
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.dropArgument, "/srv/bbs/node 1");
  EXPECT_EQ(line.arguments, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(line.lineGiven);
  EXPECT_EQ(line.session.line.descriptor, 5);
  EXPECT_TRUE(line.session.line.telnet);
}

TEST(KitCommandLine, SaysWhatBrinvaleSaysOfEveryOptionBothTake) {
  // The shared options mean and say the same in any door as in Brinvale.
  const std::vector<std::string_view> arguments = {
      "--line=fd:x",     "--line=tcp:host", "--speed=fast", "--charset=latin1", "--drive=E",
      "--local=",        "--node=256",      "--log=",       "--watch-dir=",     "--telnet=yes",
      "--dump-screen=1", "--help=me",       "--line",       "--bogus",
  };
  for (std::string_view argument : arguments) {
    SCOPED_TRACE(std::string(argument));
    KitCommandLine kit = ParseKitCommandLine({argument, "node1"}, Door());
    CommandLine brinvale = ParseCommandLine({argument, "node1"});
    EXPECT_NE(kit.error, "");
    EXPECT_EQ(kit.error, brinvale.error);
  }
}

TEST(KitCommandLine, RefusesWhatNeitherTheKitNorTheDoorKnows) {
  EXPECT_EQ(ParseKitCommandLine({"--keys", "node1"}, Door()).error, "unknown option --keys");
  EXPECT_EQ(ParseKitCommandLine({"--colour"}, Door()).error, "--colour needs a value");
  KitDoor plain = Door();
  plain.option = nullptr;
  EXPECT_EQ(ParseKitCommandLine({"--colour=1"}, plain).error, "unknown option --colour");
}

TEST(KitCommandLine, HelpShowsTheDoorsTextAndTheDropFilesItAccepts) {
  KitDoor door = Door();
  door.dropFiles = kDorinfo1Def;
  std::string help = KitUsageText(door);
  EXPECT_TRUE(
      help.starts_with("Usage: test-door [OPTIONS] DROPPATH [ARGUMENTS]\n\nTests the kit.\n"))
      << help;
  EXPECT_NE(help.find("holds DORINFO1.DEF"), std::string::npos) << help;
  EXPECT_NE(help.find("--colour=N"), std::string::npos) << help;
  EXPECT_NE(help.find(kDoorOptionsHelp), std::string::npos) << help;
}

// A door whose texts it builds at run time, each longer than any short-string
// buffer, so each is gone once the statement that took it ends.
KitDoor DoorOfBuiltTexts() {
  KitDoor door;
  door.name = std::string("Door of ") + "Built Texts";
  door.command = std::string("built-") + "texts-door";
  door.version = std::string("2.") + "5";
  door.about = std::string("Shows texts built at run time, ") + "as a translated door does.\n";
  door.options = std::string("  --colour=N             ") + "the door's own option\n";
  door.option = &TakeColour;
  return door;
}

TEST(KitCommandLine, TextsTheDoorBuiltAtRunTimeAreItsOwnCopies) {
  const KitDoor door = DoorOfBuiltTexts();
  // What the freed texts held goes to other strings, as in a door at work.
  const std::vector<std::string> others(8, std::string(40, '#'));
  const std::string help = KitUsageText(door);
  EXPECT_TRUE(
      help.starts_with("Usage: built-texts-door [OPTIONS] DROPPATH [ARGUMENTS]\n\n"
                       "Shows texts built at run time, as a translated door does.\n"))
      << help;
  EXPECT_NE(help.find("  --colour=N             the door's own option\n"), std::string::npos)
      << help;
  EXPECT_EQ(help.find('#'), std::string::npos) << help;
  EXPECT_EQ(door.name, "Door of Built Texts");
  EXPECT_EQ(ParseKitCommandLine({"--colur=1", "node1"}, door).error,
            "unknown option --colur; did you mean --colour?");
}

TEST(KitCommandLine, CharsetTakesTheUsualSpellingsAndNothingElse) {
  using platform::Charset;
  struct Case {
    const char* value;
    std::optional<Charset> charset;
  };
  const std::vector<Case> cases = {
      {"utf8", Charset::kUtf8},    {"UTF-8", Charset::kUtf8},
      {"utf_8", Charset::kUtf8},   {"csUTF8", Charset::kUtf8},
      {"cp437", Charset::kCp437},  {"CP437", Charset::kCp437},
      {"IBM437", Charset::kCp437}, {"437", Charset::kCp437},
      {"AUTO", Charset::kAuto},    {"csPC8CodePage437", Charset::kCp437},
      {"utf", std::nullopt},       {"utf16", std::nullopt},
      {"cp850", std::nullopt},     {"latin1", std::nullopt},
      {"", std::nullopt},          {"utf8 ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CharsetNamed(c.value), c.charset);
    KitCommandLine line =
        ParseKitCommandLine({"--charset=" + std::string(c.value), "node1"}, Door());
    EXPECT_EQ(line.error.empty(), c.charset.has_value()) << line.error;
  }
}

TEST(KitCommandLine, MistypedOptionIsAnsweredWithTheNearestOne) {
  struct Case {
    const char* argument;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"--chrset=utf8", "unknown option --chrset; did you mean --charset?"},
      {"--Telnet", "unknown option --Telnet; did you mean --telnet?"},
      {"--watch", "unknown option --watch; did you mean --watch-dir?"},
      {"--dump", "unknown option --dump; did you mean --dump-screen?"},
      {"--frobnicate", "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(ParseKitCommandLine({c.argument, "node1"}, Door()).error, c.error);
  }
  EXPECT_EQ(ParseCommandLine({"--jsn", "report", "node1"}).error,
            "unknown option --jsn; did you mean --json? (a report's formats are --json and "
            "--html)");
}

TEST(KitCommandLine, MistypedOptionOfTheDoorsOwnIsAnsweredWithTheNearestOne) {
  struct Case {
    const char* argument;
    std::string error;
  };
  // The door's names come from its help text, from the lines that begin
  // with them; the kit's stay among the candidates.
  const std::vector<Case> cases = {
      {"--questoin=Tea?", "unknown option --questoin; did you mean --question?"},
      {"--quest=Tea?", "unknown option --quest; did you mean --question?"},
      {"--Question=Tea?", "unknown option --Question; did you mean --question?"},
      {"--color=3", "unknown option --color; did you mean --colour?"},
      {"--fats", "unknown option --fats; did you mean --fast?"},
      {"--chrset=utf8", "unknown option --chrset; did you mean --charset?"},
      {"--frobnicate", "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(ParseKitCommandLine({c.argument, "node1"}, Door()).error, c.error);
  }
}

TEST(KitCommandLine, ValueAfterABlankIsRefusedWithTheFormThatWorks) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--question", "Tea?", "node1"},
       "--question needs a value; write --question='Tea?', with '=' and no blank"},
      {{"--question", "Tea", "node1"},
       "--question needs a value; write --question=Tea, with '=' and no blank"},
      {{"node1", "--question", "Coffee or tea?"},
       "--question needs a value; write --question='Coffee or tea?', with '=' and no blank"},
      {{"--question", "it's", "node1"},
       "--question needs a value; write --question='it'\\''s', with '=' and no blank"},
      {{"--node", "2", "node1"},
       "--node needs a value, as in --node=...; write --node=2, with '=' and no blank"},
      {{"--line", "fd:3", "node1"},
       "--line needs a value, as in --line=...; write --line=fd:3, with '=' and no blank"},
      // No word after it, or an option: nothing to show but the error.
      {{"node1", "--question"}, "--question needs a value"},
      {{"--question", "--telnet", "node1"}, "--question needs a value"},
      // A flag takes no value, so the word after it is the drop path.
      {{"--fast", "node1"}, ""},
      {{"--telnet", "node1"}, ""},
      {{"--bogus", "node1"}, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    KitCommandLine line = ParseKitCommandLine(c.arguments, Door());
    EXPECT_EQ(line.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(line.dropArgument, "node1");
    }
  }
  // Brinvale says the same of the options both take, and nothing of the
  // form where the word after its own option is no value.
  const std::vector<Case> brinvale = {
      {{"--node", "2", "node1"},
       "--node needs a value, as in --node=...; write --node=2, with '=' and no blank"},
      {{"report", "--json", "--log", "/tmp/x", "node1"},
       "--log needs a value, as in --log=...; write --log=/tmp/x, with '=' and no blank"},
      {{"report", "--json", "--html", "node1"}, "--json and --html cannot both be given"},
  };
  for (const Case& c : brinvale) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ParseCommandLine(c.arguments).error, c.error);
  }
}

}  // namespace
