#include "tools/config_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file_writer.h"
#include "program/session.h"
#include "settings/config.h"
#include "tests/support/bbs_node.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
namespace layout = fixture::config;

struct Result {
  int code = -1;
  std::string out, err;
};

Result Tool(const std::vector<std::string>& words) {
  std::vector<std::string_view> arguments(words.begin(), words.end());
  Result r;
  r.code = RunConfigTool(arguments, r.out, r.err);
  return r;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string U16(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// A configuration as a BBS's older program may have left it: every field set,
// unused bytes filled, and bytes past the record that must survive any change.
class ConfigTool : public ::testing::Test {
 protected:
  fixture::TempDir dir;
  std::string path = dir.PathOf("BRINVALE.CFG");
  const std::string trailing = std::string("tail bytes \x01\x02\xFF", 14);

  std::string Original() const { return fixture::ConfigBytes(StandardConfig()) + trailing; }

  // Writes the file and dates it in the past, so that any rewrite shows.
  void WriteOld(const std::string& bytes) {
    dir.Write("BRINVALE.CFG", bytes);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24));
  }

  void ExpectUntouched(const std::string& bytes, fs::file_time_type time) {
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(fs::last_write_time(path), time);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"BRINVALE.CFG"}) << "nothing left behind";
  }
};

TEST_F(ConfigTool, InitWritesTheDefaultsThatShowThenPrints) {
  Result init = Tool({"init", path});
  ASSERT_EQ(init.code, 0) << init.err;
  std::string bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 67u);
  EXPECT_EQ(bytes[layout::kShowHandles], 'N') << "names listed";
  // Every speed of the range stands above the "New Users:" line.
  EXPECT_EQ(bytes.substr(layout::kHighestSpeed, 2), U16(38400));
  EXPECT_EQ(bytes.substr(layout::kLowestSpeed, 2), U16(2400));
  EXPECT_EQ(bytes.substr(layout::kBbsPath, 3), std::string("\x02.\\"));
  EXPECT_GT(static_cast<unsigned char>(bytes[layout::kTitle]), 0) << "a title";

  Result show = Tool({"show", path});
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_TRUE(Contains(show.out, "67 bytes, one whole record")) << show.out;
  const char* lines[] = {"BorderColour         9 light-blue\n",
                         "BorderAccentColour  11 light-cyan\n",
                         "TextColour           7 light-grey\n",
                         "ShowHandles         N (callers listed by name)\n",
                         "HighestSpeed        38400\n",
                         "LowestSpeed         2400\n",
                         "HeaderTitle         \"Today's Callers\" (15 of 19 bytes)\n",
                         "BbsPath             \".\\\" (2 of 15 bytes)\n"};
  for (const char* line : lines) EXPECT_TRUE(Contains(show.out, line)) << line << show.out;
}

TEST_F(ConfigTool, InitWithoutAFileNameWritesTheDoorsFileHere) {
  CurrentDirectory here(dir.path());
  Result init = Tool({"init", "--bbs-path", "C:\\RA\\"});
  ASSERT_EQ(init.code, 0) << init.err;
  EXPECT_EQ(ReadBytes(path).substr(layout::kBbsPath, 7), std::string("\x06") + "C:\\RA\\");
}

TEST_F(ConfigTool, InitKeepsAnExistingFileUnlessForced) {
  WriteOld("older bytes");
  auto time = fs::last_write_time(path);
  Result refused = Tool({"init", path});
  EXPECT_EQ(refused.code, 2);
  EXPECT_TRUE(Contains(refused.err, "--force")) << refused.err;
  ExpectUntouched("older bytes", time);

  // The door's lookup ignores letter case, and so does the refusal.
  {
    CurrentDirectory here(dir.path());
    fs::rename(path, dir.PathOf("brinvale.cfg"));
    EXPECT_EQ(Tool({"init"}).code, 2);
    EXPECT_FALSE(fs::exists(path));
    fs::rename(dir.PathOf("brinvale.cfg"), path);
  }

  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Result forced = Tool({"init", path, "--force"});
  ASSERT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(ReadBytes(path).size(), 67u);
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ConfigTool, SetChangesTheNamedFieldAndNoOtherByte) {
  struct Case {
    std::string assignment;
    std::size_t offset;
    std::string bytes;  // the field's bytes afterwards
  };
  const std::vector<Case> cases = {
      {"BorderColour=12", 0, U16(12)},
      {"bordercolour=light-red", 0, U16(12)},
      {"BORDERACCENTCOLOUR=0", 2, U16(0)},
      {"VersionColour=white", 4, U16(15)},
      {"NumberColour=Dark Gray", 8, U16(8)},
      {"TextColour=LightCyan", 24, U16(11)},
      {"LogOffColour=light_magenta", 18, U16(13)},
      {"ShowHandles=Y", 26, "Y"},
      {"showhandles=y", 26, "Y"},
      {"ShowHandles=no", 26, "N"},
      {"HighestSpeed=57600", 27, U16(57600)},
      {"LowestSpeed=0", 29, U16(0)},
      {"HeaderTitle=`!Hi `%there", 31, std::string("\x0C`!Hi `%there") + std::string(7, '\0')},
      {"HeaderTitle=", 31, std::string(20, '\0')},
      {"HeaderTitle=\u2500\u2524x", 31, std::string("\x03\xC4\xB4x") + std::string(16, '\0')},
      {"BbsPath=C:\\RA\\", 51, std::string("\x06") + "C:\\RA\\" + std::string(9, '\0')},
      {"BbsPath=/srv/bbs/", 51, std::string("\x09") + "/srv/bbs/" + std::string(6, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    const std::string original = Original();
    WriteOld(original);
    Result r = Tool({"set", path, c.assignment});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expected = original;
    expected.replace(c.offset, c.bytes.size(), c.bytes);
    EXPECT_EQ(ReadBytes(path), expected);
  }
}

TEST_F(ConfigTool, SetTakesSeveralFieldsAtOnceInTheCurrentDirectory) {
  WriteOld(Original());
  CurrentDirectory here(dir.path());
  Result r = Tool({"set", "LowestSpeed=300", "HighestSpeed=1200", "TitleColour=2"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.substr(layout::kLowestSpeed, 2), U16(300));
  EXPECT_EQ(bytes.substr(layout::kHighestSpeed, 2), U16(1200));
  EXPECT_EQ(bytes.substr(6, 2), U16(2));
  EXPECT_TRUE(Contains(r.out, "TitleColour: 15 white -> 2 green")) << r.out;
}

TEST_F(ConfigTool, RejectedCommandChangesNothing) {
  struct Case {
    std::vector<std::string> assignments;
    std::vector<std::string> said;  // what the message must name
  };
  const std::vector<Case> cases = {
      {{"TextColour=16"}, {"TextColour=16", "0 to 15"}},
      {{"TextColour=-1"}, {"TextColour=-1", "0 to 15"}},
      {{"TextColour=purple"}, {"TextColour=purple", "light-cyan"}},
      {{"TextColour="}, {"TextColour="}},
      {{"HeaderTitle=" + std::string(20, 't')}, {"HeaderTitle", "20 bytes", "at most 19"}},
      {{"HeaderTitle=`!" + std::string(18, 't')}, {"20 bytes", "colour codes count"}},
      {{"HeaderTitle=snow \u2603"}, {"HeaderTitle=snow \u2603", "code page 437"}},
      {{"BbsPath=C:\\BBS\\DOORS\\BRINVALE\\"}, {"BbsPath", "22 bytes", "at most 15"}},
      {{"BbsPath=C:\\RA"}, {"BbsPath=C:\\RA", "backslash"}},
      {{"BbsPath="}, {"BbsPath=", "backslash"}},
      {{"LowestSpeed=70000"}, {"LowestSpeed=70000", "65535"}},
      {{"HighestSpeed=fast"}, {"HighestSpeed=fast"}},
      {{"LowestSpeed=9600", "HighestSpeed=2400"}, {"LowestSpeed 9600", "HighestSpeed 2400"}},
      {{"LowestSpeed=57600"}, {"LowestSpeed 57600", "HighestSpeed 28800"}},
      {{"ShowHandles=maybe"}, {"ShowHandles=maybe", "Y", "N"}},
      {{"Colour=3"}, {"Colour=3", "no field"}},
      {{"TextColour"}, {"TextColour", "NAME=VALUE"}},
      {{"TextColour=3", "NameColour=99"}, {"NameColour=99"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignments.front());
    const std::string original = Original();
    WriteOld(original);
    auto time = fs::last_write_time(path);
    std::vector<std::string> words = {"set", path};
    words.insert(words.end(), c.assignments.begin(), c.assignments.end());
    Result r = Tool(words);
    EXPECT_EQ(r.code, 1);
    for (const std::string& part : c.said) EXPECT_TRUE(Contains(r.err, part)) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    ExpectUntouched(original, time);
  }
}

TEST_F(ConfigTool, EveryBadValueOfACommandIsToldAtOnce) {
  WriteOld(Original());
  Result r = Tool({"set", path, "TextColour=99", "Nothing=1", "BbsPath=x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.err, "TextColour=99"));
  EXPECT_TRUE(Contains(r.err, "Nothing=1"));
  EXPECT_TRUE(Contains(r.err, "BbsPath=x"));
  EXPECT_TRUE(Contains(r.err, "Nothing was changed."));
}

TEST_F(ConfigTool, ShortFileIsDescribedAndGrowsOnlyForAFieldItLacks) {
  const std::string original = fixture::ConfigBytes(StandardConfig()).substr(0, 26);
  WriteOld(original);
  Result show = Tool({"show", path});
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_TRUE(Contains(show.out, "26 bytes, 41 short of the 67-byte record")) << show.out;
  EXPECT_TRUE(Contains(show.out, "extends the file to 67 bytes")) << show.out;
  EXPECT_TRUE(Contains(show.out, "TextColour           3 cyan\n")) << show.out;
  EXPECT_TRUE(Contains(show.out, "HighestSpeed        0  [not in the file: the door reads zero]"))
      << show.out;

  ASSERT_EQ(Tool({"set", path, "TextColour=4"}).code, 0);
  std::string expected = original;
  expected.replace(24, 2, U16(4));
  EXPECT_EQ(ReadBytes(path), expected) << "a field inside the file: the file stays short";

  Result grown = Tool({"set", path, "HighestSpeed=9600"});
  ASSERT_EQ(grown.code, 0) << grown.err;
  expected += std::string(41, '\0');
  expected.replace(layout::kHighestSpeed, 2, U16(9600));
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_TRUE(Contains(grown.out, "extended from 26 to 67 bytes")) << grown.out;
}

TEST_F(ConfigTool, ShowMarksAFieldOnlyPartlyInTheFile) {
  WriteOld(fixture::ConfigBytes(StandardConfig()).substr(0, 28));
  Result show = Tool({"show", path});
  EXPECT_TRUE(Contains(show.out, "only 1 of its 2 bytes are in the file")) << show.out;
}

TEST_F(ConfigTool, ShowTellsWhatTheDoorIgnoresAndWhatItWillMisread) {
  std::string bytes = fixture::ConfigBytes(StandardConfig()) + std::string(33, 'x');
  fixture::PutI16(bytes, 0, 16);
  fixture::PutU8(bytes, layout::kShowHandles, 'y');
  fixture::PutU16(bytes, layout::kLowestSpeed, 9600);
  fixture::PutU16(bytes, layout::kHighestSpeed, 2400);
  fixture::PutRawText(bytes, layout::kTitle, 200, "`!My `%Board");
  fixture::PutText(bytes, layout::kBbsPath, "C:\\RA", layout::kBbsPathWidth);
  WriteOld(bytes);
  Result show = Tool({"show", path});
  ASSERT_EQ(show.code, 0) << show.err;
  const char* parts[] = {
      "100 bytes; the door reads the first 67 and ignores the 33 bytes after them",
      "BorderColour        16 (not a colour: 0 to 15)",
      "ShowHandles         y (neither Y nor N: the name column stays empty)",
      "its length byte says 200, the door reads 19",
      "colour codes `! light-cyan, `% white",
      "no trailing backslash",
      "LowestSpeed 9600 is above HighestSpeed 2400"};
  for (const char* part : parts) EXPECT_TRUE(Contains(show.out, part)) << part << show.out;
}

TEST_F(ConfigTool, ShowWarnsOfAReadOnlyFileThatTheDoorCannotOpen) {
  WriteOld(Original());
  EXPECT_FALSE(Contains(Tool({"show", path}).out, "read-only"));
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Result show = Tool({"show", path});
  EXPECT_EQ(show.code, 0);
  EXPECT_TRUE(Contains(show.out, "read-only; the door counts such a file as missing")) << show.out;
}

TEST_F(ConfigTool, FailedWriteLeavesTheOldFileWhole) {
  using platform::WriteStep;
  for (WriteStep step : {WriteStep::kCreate, WriteStep::kWrite, WriteStep::kKeepPermissions,
                         WriteStep::kSync, WriteStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    const std::string original = Original();
    WriteOld(original);
    auto time = fs::last_write_time(path);
    platform::FailNextWriteAt(step);
    Result set = Tool({"set", path, "TextColour=1"});
    EXPECT_EQ(set.code, 2);
    EXPECT_TRUE(Contains(set.err, "unchanged")) << set.err;
    ExpectUntouched(original, time);

    platform::FailNextWriteAt(step);
    EXPECT_EQ(Tool({"init", path, "--force"}).code, 2);
    ExpectUntouched(original, time);
  }
  platform::FailNextWriteAt(std::nullopt);
}

// Runs the program as a user who may read the directory but not write it:
// root writes anywhere, so root hands the run to the unprivileged "nobody".
// Gives the exit code, or 0 when the error was not about making the new file.
int RunWithoutWriteAccess(const std::vector<std::string>& words) {
  auto run = [&] {
    Result r = Tool(words);
    return Contains(r.err, "cannot create a new file") ? r.code : 0;
  };
  if (::geteuid() != 0) return run();
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(run());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ConfigTool, UnwritableDirectoryLeavesTheOldFileWhole) {
  const std::string original = Original();
  WriteOld(original);
  auto time = fs::last_write_time(path);
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  if (::geteuid() == 0) {
    // Root hands the run to nobody, who must reach the directory to be refused in it.
    const std::string closed = fixture::WhyUnreachable({}, dir.path(), R_OK | X_OK);
    if (!closed.empty()) {
      fs::permissions(dir.path(), fs::perms::owner_all);
      GTEST_SKIP() << closed;
    }
  }
  int code = RunWithoutWriteAccess({"set", path, "TextColour=1"});
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(code, 2);
  ExpectUntouched(original, time);
}

TEST_F(ConfigTool, ChangeKeepsPermissionsAndALinkStaysALink) {
  WriteOld(Original());
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write);
  fs::create_symlink(path, dir.PathOf("link.cfg"));
  ASSERT_EQ(Tool({"set", dir.PathOf("link.cfg"), "TextColour=1"}).code, 0);
  EXPECT_TRUE(fs::is_symlink(dir.PathOf("link.cfg")));
  EXPECT_EQ(ReadBytes(path).substr(24, 2), U16(1));
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::group_write);
}

TEST_F(ConfigTool, SettingTheValueAlreadyThereRewritesNothing) {
  const std::string original = Original();
  WriteOld(original);
  auto time = fs::last_write_time(path);
  Result r = Tool({"set", path, "TextColour=cyan"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Contains(r.out, "no change")) << r.out;
  ExpectUntouched(original, time);
}

TEST_F(ConfigTool, UsageAndFileErrorsHaveTheirOwnExitCodes) {
  struct Case {
    std::vector<std::string> words;
    int code;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{}, 1, "init, show, set or preview"},
      {{"edit"}, 1, "unknown command edit"},
      {{"shwo"}, 1, "unknown command shwo; did you mean show?"},
      {{"--frce", "init"}, 1, "unknown option --frce; did you mean --force?"},
      {{"show", "--force"}, 1, "--force belongs to init"},
      {{"show", "a.cfg", "b.cfg"}, 1, "one file name"},
      {{"set", "x.cfg"}, 1, "at least one NAME=VALUE"},
      {{"init", "--bbs-path"}, 1, "--bbs-path needs a value"},
      {{"init", "--colour=3"}, 1, "unknown option --colour=3"},
      {{"init", "--bbs-path=C:\\RA"}, 1, "backslash"},
      {{"show", "missing.cfg"}, 2, "does not exist; 'brinvale-config init'"},
      {{"set", "missing.cfg", "TextColour=1"}, 2, "does not exist"},
      {{"show", "/dev/null"}, 2, "not a regular file"},
      // A directory stands for the configuration in it.
      {{"show", "."}, 2, "./BRINVALE.CFG does not exist"},
      {{"init", "nowhere/"}, 2, "there is no directory nowhere (mkdir -p 'nowhere' makes it)"},
  };
  CurrentDirectory here(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Result r = Tool(c.words);
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
  }
  EXPECT_TRUE(Names(dir.path()).empty()) << "no command above writes a file";
}

TEST_F(ConfigTool, HelpNamesEveryFieldAndColour) {
  Result r = Tool({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const ConfigField& field : kConfigFields) {
    EXPECT_TRUE(Contains(r.out, std::string(field.name))) << field.name;
  }
  EXPECT_TRUE(Contains(r.out, "11 light-cyan"));
  EXPECT_TRUE(Contains(r.out, "15 white"));
}

// The door reads what this program writes, through the same record code.
class ConfigToolAndDoor : public DoorTest {
 protected:
  fixture::TempDir dir;
};

TEST_F(ConfigToolAndDoor, DoorReadsTheFileThatInitAndSetWrote) {
  CurrentDirectory here(dir.path());
  ASSERT_EQ(Tool({"init", "--bbs-path=bbs\\"}).code, 0);
  ASSERT_EQ(Tool({"set", "TextColour=light-red", "ShowHandles=y", "HeaderTitle=`$Hello"}).code, 0);
  ConfigRecord = ConfigFields{};
  ReadConfig();
  EXPECT_EQ(page().Dump(), "") << "a whole record is read without a word";
  EXPECT_EQ(ConfigRecord.TextColour, 12);
  EXPECT_EQ(ConfigRecord.ShowHandles, 'Y');
  EXPECT_EQ(ConfigRecord.HeaderTitle, "`$Hello");
  EXPECT_EQ(ConfigRecord.BbsPath, "bbs\\");
  EXPECT_EQ(ConfigRecord.HighestSpeed, 38400);
  EXPECT_EQ(ConfigRecord.LowestSpeed, 2400);
}

// brinvale-config quotes what was typed and the names of files in its
// messages; none of their control characters may reach the terminal.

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
