// A door's UTF-8 text and its display files, on the fake line and page.

#include "door/door_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

class DoorText : public DoorTest {
 protected:
  fixture::TempDir dir;

  std::string Lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "L" + std::to_string(i) + "\r\n";
    return text;
  }

  static int Count(const std::string& haystack, const std::string& needle) {
    int found = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
      ++found;
    }
    return found;
  }
};

TEST_F(DoorText, Utf8SourceTextGoesOutAsCodePage437AndShowsAsWritten) {
  OpenRemote();
  DoorWriteLnUtf8("Café ─ │");
  DoorWriteUtf8("½ “ok” ☃");
  EXPECT_EQ(line.sent, "Caf\x82 \xC4 \xB3\r\n\xAB \"ok\" ?");
  EXPECT_EQ(page().RowText(1), "Café ─ │");
  EXPECT_EQ(page().RowText(2), "½ \"ok\" ?");
  // The plain calls take code page 437 bytes as they are.
  line.sent.clear();
  DoorWrite("\x82\xC4");
  EXPECT_EQ(line.sent, "\x82\xC4");
}

TEST_F(DoorText, TheFileIsChosenByTheCallersEmulationAndFallsBackAsSysopsExpect) {
  struct Case {
    const char* what;
    std::uint8_t graphics;
    std::vector<std::string> files;
    std::string name;
    std::optional<std::string> sent;  // nothing: none found
  };
  const std::vector<Case> cases = {
      {"ANSI", kAnsi, {"menu.ans", "menu.asc", "menu.avt"}, "MENU", "menu.ans"},
      {"ANSI without ANS", kAnsi, {"menu.asc", "menu.avt"}, "MENU", "menu.asc"},
      {"ANSI never gets AVATAR", kAnsi, {"menu.avt"}, "MENU", std::nullopt},
      {"AVATAR", kAvatar, {"menu.ans", "menu.asc", "menu.avt"}, "MENU", "menu.avt"},
      {"AVATAR without AVT", kAvatar, {"menu.ans", "menu.asc"}, "MENU", "menu.ans"},
      {"AVATAR with ASC alone", kAvatar, {"menu.asc"}, "MENU", "menu.asc"},
      {"plain text", kPlainText, {"menu.ans", "menu.asc", "menu.avt"}, "MENU", "menu.asc"},
      {"plain text never gets escape codes",
       kPlainText,
       {"menu.ans", "menu.avt"},
       "MENU",
       std::nullopt},
      {"a name with an extension is that file",
       kPlainText,
       {"menu.ans", "Welcome.Txt"},
       "WELCOME.TXT",
       "Welcome.Txt"},
      {"none at all", kAnsi, {}, "MENU", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir node;
    for (const std::string& file : c.files) node.Write("art/" + file, "file " + file);
    DoorState = DoorRecord{};
    DoorDefaults();
    OpenRemote(3600, c.graphics);
    const std::string dosName = node.DosPathOf("ART\\" + c.name);
    std::optional<std::string> found = FindDisplayFile(dosName);
    DisplayEnd end = DoorSendFile(dosName);
    if (!c.sent) {
      EXPECT_EQ(found, std::nullopt);
      EXPECT_EQ(end, DisplayEnd::kNotFound);
      EXPECT_EQ(line.sent, "");
      continue;
    }
    EXPECT_EQ(found, node.PathOf("art/" + *c.sent));
    EXPECT_EQ(end, DisplayEnd::kShown);
    EXPECT_EQ(line.sent, "file " + *c.sent);
  }
}

TEST_F(DoorText, AnAnsiFileGoesAsItIsUpToItsEndMarkAndTheSysopSeesThePicture) {
  OpenRemote();
  DoorSetColour(0x0E);
  line.sent.clear();
  const std::string art = "\x1B[2J\x1B[1;44mBlue\x1B[0m \xDA\xC4\r\n\x1B[5;3HX";
  dir.Write("HELLO.ANS", art + "\x1A" + "SAUCE00 art by someone");
  EXPECT_EQ(DoorSendFile(dir.PathOf("HELLO")), DisplayEnd::kShown);
  // A clear screen goes home too, as the PC's did and the door's own does.
  EXPECT_EQ(line.sent, "\x1B[2J\x1B[H" + art.substr(4));
  EXPECT_EQ(page().RowText(1), "Blue ┌─");
  EXPECT_EQ(page().RowText(5), "  X");
  EXPECT_EQ(page().At(1, 1).attribute, 0x1E);
  // The file left the terminal in colours of its own: the door's next colour
  // is sent whole, even the one it had set before.
  line.sent.clear();
  DoorSetColour(0x0E);
  EXPECT_EQ(line.sent, kCsi + "0;1;33;40m");
}

TEST_F(DoorText, AClearScreenCutBetweenTwoPiecesStillGoesHome) {
  OpenRemote();
  // The file goes out in pieces of 16 KiB; the clear straddles the first.
  const std::string before(16382, 'x');
  dir.Write("CUT.ANS", before + "\x1B[2Jafter\x1B[2");
  EXPECT_EQ(DoorSendFile(dir.PathOf("CUT.ANS")), DisplayEnd::kShown);
  // The file ends inside a sequence, which is cancelled for the door's text.
  EXPECT_EQ(line.sent, before + "\x1B[2J\x1B[Hafter\x1B[2\x18");
  // In a plain text file the same bytes are text.
  line.sent.clear();
  dir.Write("CUT.ASC", "\x1B[2J");
  EXPECT_EQ(DoorSendFile(dir.PathOf("CUT.ASC")), DisplayEnd::kShown);
  EXPECT_EQ(line.sent, "\x1B[2J");
}

TEST_F(DoorText, EachClearScreenGoesHomeWhereverThePiecesCutIt) {
  struct Case {
    const char* what;
    std::size_t lead;  // bytes of `tail` in the file's first 16 KiB piece
    std::string tail;
  };
  const std::string clear = "\x1B[2J";
  const std::string home = "\x1B[H";
  std::vector<Case> cases;
  for (std::size_t lead = 0; lead <= clear.size(); ++lead) {
    cases.push_back({"a clear cut after a byte", lead, clear + "z"});
  }
  cases.push_back({"a clear begun again after a false start", 3, "\x1B[2\x1B[2Jz"});
  cases.push_back({"a start that no clear ends", 2, "\x1B[3Jz\x1B[2J"});
  cases.push_back({"two clears in one piece", 0, "a\x1B[2Jb\x1B[2Jc"});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.lead) + " in the first piece");
    DoorState = DoorRecord{};
    DoorDefaults();
    OpenRemote();
    line.sent.clear();
    const std::string before(16384 - c.lead, 'x');
    dir.Write("CLEARS.ANS", before + c.tail);
    EXPECT_EQ(DoorSendFile(dir.PathOf("CLEARS.ANS")), DisplayEnd::kShown);
    std::string expected = before + c.tail;
    for (std::size_t at = expected.find(clear); at != std::string::npos;
         at = expected.find(clear, at + clear.size() + home.size())) {
      expected.insert(at + clear.size(), home);
    }
    EXPECT_EQ(line.sent, expected);
  }
}

TEST_F(DoorText, AnEscapeLeftOpenIsCancelledOnceWhetherOrNotTheSysopWatches) {
  struct Case {
    const char* what;
    const char* name;
    std::string file;
    bool pause;  // after every line
    int cancels;
  };
  const std::vector<Case> cases = {
      {"a file ending in a sequence", "SEQ.ANS", "ok\x1B[1;3", false, 1},
      {"a file ending in a string", "STR.ANS", "\x1B]title", false, 1},
      {"a file ending outside its codes", "OUT.ANS", "\x1B[1mok\x1B[2J", false, 0},
      {"an AVATAR file ending in a sequence", "SEQ.AVT", "\x16\x01\x1B[1", false, 1},
      // The cancel at the pause ends the string for the caller, so the text
      // after it and the second pause need none.
      {"a string cut by a pause", "CUT.ANS", "\x1B]title\nmore\n", true, 1},
      {"a sequence cut by a pause", "SEQCUT.ANS", "\x1B[1;\nmore\n\x1B[", true, 2},
  };
  for (const Case& c : cases) {
    for (const bool watched : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (watched ? ", watched" : ", unwatched"));
      DoorState = DoorRecord{};
      DoorDefaults();
      OpenRemote();
      DoorState.LocalOutput = watched;
      line.sent.clear();
      dir.Write(c.name, c.file);
      line.Queue("xxxx");
      DisplayFileOptions options;
      options.pause = c.pause;
      options.screenRows = 2;
      EXPECT_EQ(DoorSendFile(dir.PathOf(c.name), options), DisplayEnd::kShown);
      EXPECT_EQ(Count(line.sent, "\x18"), c.cancels) << line.sent;
      if (!c.pause) {
        const std::string home = c.file.ends_with("\x1B[2J") ? "\x1B[H" : "";
        EXPECT_EQ(line.sent, c.file + home + (c.cancels > 0 ? "\x18" : "")) << line.sent;
      }
    }
  }
}

TEST_F(DoorText, APlainFileOnALocalSessionShowsOnThePageAlone) {
  OpenLocal();
  DoorState.GraphicsMode = kPlainText;
  dir.Write("BYE.ASC", "So long\r\n\x07!");
  EXPECT_EQ(DoorSendFile(dir.PathOf("BYE")), DisplayEnd::kShown);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(page().RowText(1), "So long");
  EXPECT_EQ(page().RowText(2), "!");
  EXPECT_EQ(page().Bells(), 1);
}

TEST_F(DoorText, PausesEveryScreenAndTheCallersKeyGoesOnRunsOnOrStops) {
  struct Case {
    const char* what;
    std::string keys;
    DisplayEnd end;
    int prompts;
    std::string lastLine;
  };
  const std::string prompt = "More (Y/n/c)? ";
  const std::string erased = "\r" + std::string(prompt.size(), ' ') + "\r";
  const std::vector<Case> cases = {
      {"any key goes on", "xyz", DisplayEnd::kShown, 3, "L10"},
      {"N stops", " n", DisplayEnd::kStopped, 2, "L6"},
      {"Esc stops at once", "\x1B", DisplayEnd::kStopped, 1, "L3"},
      {"C runs on without stopping", "C", DisplayEnd::kShown, 1, "L10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorState = DoorRecord{};
    DoorDefaults();
    OpenRemote();
    dir.Write("LONG.ASC", Lines(10));
    line.Queue(c.keys);
    DisplayFileOptions options;
    options.pause = true;
    options.screenRows = 4;
    EXPECT_EQ(DoorSendFile(dir.PathOf("LONG.ASC"), options), c.end);
    EXPECT_EQ(Count(line.sent, prompt), c.prompts) << line.sent;
    // Three lines a screen, and the prompt erased once answered.
    EXPECT_EQ(Count(line.sent, "L3\r\n" + prompt + erased + "L4\r\n"),
              c.end == DisplayEnd::kShown || c.prompts > 1 ? 1 : 0)
        << line.sent;
    const std::string ending =
        c.lastLine + "\r\n" + (c.end == DisplayEnd::kStopped ? prompt + erased : "");
    EXPECT_TRUE(line.sent.ends_with(ending)) << line.sent;
    EXPECT_TRUE(line.incoming.empty()) << "every key was taken by a prompt";
  }
}

TEST_F(DoorText, PausesAtTheCallersScreenHeightUnlessTold) {
  struct Case {
    const char* what;
    platform::ScreenSize terminal;  // what the caller's terminal reported
    int dropFileHeight;             // what a drop file gave, 0: nothing
    int screenRows;                 // the door's option, 0: the caller's
    int firstPauseAfter;            // the line the first prompt follows
  };
  const std::vector<Case> cases = {
      {"24 rows when nothing tells", {}, 0, 0, 23},
      {"a drop file's page length", {}, 10, 0, 9},
      {"a 100x40 terminal", {100, 40}, 0, 0, 39},
      {"the terminal over the drop file", {100, 12}, 40, 0, 11},
      {"a terminal that gives no height leaves the drop file's", {100, 0}, 8, 0, 7},
      {"the door's own rows over both", {100, 40}, 30, 5, 4},
  };
  const std::string prompt = "More (Y/n/c)? ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorDefaults();
    line.screen = c.terminal;
    OpenRemote();
    DoorState.ScreenHeight = c.dropFileHeight;
    dir.Write("LONG.ASC", Lines(60));
    line.Queue("c");  // the first pause, then the rest without one
    DisplayFileOptions options;
    options.pause = true;
    options.screenRows = c.screenRows;
    EXPECT_EQ(DoorSendFile(dir.PathOf("LONG.ASC"), options), DisplayEnd::kShown);
    const std::string atPause = "L" + std::to_string(c.firstPauseAfter) + "\r\n" + prompt;
    EXPECT_EQ(Count(line.sent, prompt), 1) << line.sent;
    EXPECT_EQ(Count(line.sent, atPause), 1) << line.sent;
  }
}

// Longer than any short-string buffer, so each lives on the heap and is gone
// once the statement that took it ends.
std::string PromptInTheDoorsLanguage() {
  return std::string("Weiter (J/n/c)? ") + "";
}

TEST_F(DoorText, APausePromptBuiltForTheCallIsTheOptionsOwnCopy) {
  OpenRemote();
  dir.Write("LONG.ASC", Lines(5));
  line.Queue("x");
  DisplayFileOptions options;
  options.pause = true;
  options.screenRows = 4;
  options.prompt = PromptInTheDoorsLanguage();
  // What the freed prompt held goes to other texts, as in a door at work.
  const std::vector<std::string> others(4, std::string(16, '#'));
  EXPECT_EQ(DoorSendFile(dir.PathOf("LONG.ASC"), options), DisplayEnd::kShown);
  EXPECT_EQ(Count(line.sent, "L3\r\nWeiter (J/n/c)? \r"), 1) << line.sent;
  EXPECT_EQ(Count(line.sent, "#"), 0) << line.sent;
}

TEST_F(DoorText, AFormFeedStartsANewScreen) {
  OpenRemote();
  dir.Write("FF.ASC", "a\r\nb\r\n\x0C" + Lines(3));
  line.Queue("x");
  DisplayFileOptions options;
  options.pause = true;
  options.screenRows = 4;
  EXPECT_EQ(DoorSendFile(dir.PathOf("FF.ASC"), options), DisplayEnd::kShown);
  // Without the form feed the pause would come after "L1".
  EXPECT_EQ(Count(line.sent, "L3\r\nMore"), 1) << line.sent;
  EXPECT_EQ(Count(line.sent, "More"), 1) << line.sent;
}

TEST_F(DoorText, AKeyTypedAheadStopsTheFileAndStaysForTheNextRead) {
  OpenRemote();
  dir.Write("MENU.ANS", Lines(50));
  line.Queue("2");
  DisplayFileOptions options;
  options.stopOnKey = true;
  EXPECT_EQ(DoorSendFile(dir.PathOf("MENU"), options), DisplayEnd::kStopped);
  EXPECT_EQ(line.sent.find("L50"), std::string::npos);
  EXPECT_EQ(DoorGetKey(), '2');
  // Without stopOnKey the same key waits while the whole file goes out.
  line.sent.clear();
  line.Queue("3");
  EXPECT_EQ(DoorSendFile(dir.PathOf("MENU")), DisplayEnd::kShown);
  EXPECT_EQ(line.sent, Lines(50));
  EXPECT_EQ(DoorGetKey(), '3');
}

TEST_F(DoorText, ACallerWhoHangsUpEndsTheSessionInsteadOfTheFileGoingOnForNobody) {
  OpenRemote();
  dir.Write("MENU.ANS", Lines(50));
  line.carrier = false;
  EXPECT_EQ(ExitCodeOf([&] { DoorSendFile(dir.PathOf("MENU")); }), 0);
  EXPECT_EQ(line.sent.find("L1\r\n"), std::string::npos);
}

TEST_F(DoorText, NothingIsSentWhileTheDoorIsClosed) {
  dir.Write("MENU.ASC", "text");
  EXPECT_EQ(DoorSendFile(dir.PathOf("MENU")), DisplayEnd::kNotFound);
  EXPECT_EQ(DoorState.DoorError, kDoorNotOpen);
  EXPECT_EQ(line.sent, "");
}

}  // namespace
