#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "door/door_text.h"
#include "program/entry.h"
#include "reports/screens.h"
#include "settings/config.h"
#include "tests/support/bbs_node.h"
#include "tests/support/fakes.h"
#include "tests/support/vterm_screen.h"

namespace {

// `length` cells of a row from a column on, as UTF-8.
std::string Cells(const TerminalScreen& terminal, int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c)
    codepage::AppendUtf8(text, terminal.Character(c, row));
  return text;
}

// The whole program in this process, on fakes: the caller presses Enter at
// every prompt, and the test may look at both screens first.
class ReportRun : public DoorTest {
 protected:
  Node node;
  std::vector<std::string> differences;  // one entry per prompt, empty when alike
  std::vector<std::string> pages;        // the local page at each prompt
  int exitCode = -1;

  void Run() {
    node.Write();
    CurrentDirectory inNode(node.dir.path());
    clock.onIdleWait = [this] {
      if (!line.incoming.empty()) return;
      TerminalScreen terminal;
      terminal.Feed(line.sent);
      // The status bar is the sysop's alone; the caller's rows 24 and 25 stay
      // empty.
      differences.push_back(terminal.DifferencesFrom(page(), 1, 23));
      pages.push_back(page().Dump());
      line.Queue("\r");
    };
    exitCode = ExitCodeOf([&] { RunCommandLine({"node1"}); });
  }
};

TEST_F(ReportRun, LocalPageMatchesWhatTheCallerSeesAtEveryPrompt) {
  node.calls = NumberedCalls(40);
  node.calls[3].flags = 1;
  node.calls[5].city = "A city of twenty-five ch";
  node.caller.location = "A location that runs on over the times column";
  Run();
  EXPECT_EQ(exitCode, 0);
  ASSERT_EQ(differences.size(), 4u) << "three pages of callers and the statistics";
  for (std::size_t i = 0; i < differences.size(); ++i) {
    EXPECT_EQ(differences[i], "") << "at prompt " << i << "\n" << pages[i];
  }
}

TEST_F(ReportRun, ClearsTwiceWithNothingBetweenBeforeTheCallersScreen) {
  Run();
  const std::string start = kAnsiClear + kAnsiClear + kAnsiClear;
  EXPECT_EQ(line.sent.substr(0, start.size()), start)
      << "the report run clears twice, then the callers screen clears";
}

TEST_F(ReportRun, NewUsersAreCountedFromListedCallsAndTheCurrentCaller) {
  node.calls = NumberedCalls(5);
  node.calls[0].calls = 1;
  node.calls[1].calls = 1;
  node.calls[2].calls = 1;
  node.calls[2].flags = 2;  // hidden: not counted
  node.calls[3].calls = 0;
  node.calls[4].calls = 2;
  node.caller.calls = 1;
  Run();
  EXPECT_EQ(NewUserCount, 3);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[1].find("New Users: [003]"), std::string::npos) << pages[1];
  TerminalScreen terminal;
  terminal.Feed(line.sent.substr(0, line.sent.find("Press Enter")));
  EXPECT_EQ(Cells(terminal, 49, 5, 4), "NEW!");
  EXPECT_EQ(Cells(terminal, 49, 6, 4), "NEW!");
  EXPECT_EQ(Cells(terminal, 49, 7, 4), "0   ");
  EXPECT_EQ(Cells(terminal, 49, 8, 4), "2   ");
  EXPECT_EQ(Cells(terminal, 49, 9, 4), "NEW!");
}

TEST_F(ReportRun, CityIsCutToSixteenButTheCurrentLocationIsShownWhole) {
  node.calls = NumberedCalls(1);
  node.calls[0].city = "Twentycharacterstown";
  node.caller.location = "Locationoftwentychar";
  Run();
  ASSERT_GE(pages.size(), 1u);
  TerminalScreen terminal;
  terminal.Feed(line.sent.substr(0, line.sent.find("Press Enter")));
  EXPECT_EQ(Cells(terminal, 30, 5, 19), "Twentycharacters   ");
  EXPECT_NE(line.sent.find("Locationoftwentychar"), std::string::npos) << "sent whole";
  EXPECT_EQ(Cells(terminal, 30, 6, 20), "Locationoftwenty   7")
      << "its last characters lie under the blanks and figures of the times column";
}

TEST_F(ReportRun, ColumnHeaderAndFrameStandWhereTheyShould) {
  Run();
  ASSERT_GE(pages.size(), 1u);
  TerminalScreen terminal;
  terminal.Feed(line.sent.substr(0, line.sent.find("Press Enter")));
  EXPECT_EQ(terminal.RowText(1), "");
  EXPECT_EQ(terminal.RowText(2),
            "┌─[Brinvale Version 1.10]─┼────────────┼─────────────────────[Today]─────────┐");
  EXPECT_EQ(terminal.RowText(4),
            "│  N°   Caller               Location           Times      LogOn   LogOff");
  EXPECT_EQ(terminal.Attribute(1, 2), 1) << "border";
  EXPECT_EQ(terminal.Attribute(3, 2), 9) << "accent";
  EXPECT_EQ(terminal.Attribute(4, 2), 14) << "version";
  EXPECT_EQ(terminal.Attribute(62, 2), 9) << "title bracket";
  EXPECT_EQ(terminal.Attribute(63, 2), 15) << "title";
}

// The window's cells that differ between two pages, as "column,row" texts.
std::vector<std::string> CellsApart(const page::TextPage& a, const page::TextPage& b) {
  std::vector<std::string> apart;
  for (int row = a.WindowTop(); row <= a.WindowBottom(); ++row) {
    for (int column = 1; column <= page::TextPage::kColumns; ++column) {
      const auto &x = a.At(column, row), &y = b.At(column, row);
      if (x.character != y.character || x.attribute != y.attribute) {
        apart.push_back(std::to_string(column) + "," + std::to_string(row));
      }
    }
  }
  return apart;
}

// A local session sends nothing, so its pages are the sysop's alone: each must
// still be the page a session with a caller draws, its bells rung as often.
TEST_F(ReportRun, ALocalSessionShowsEachPageAsOneWithACallerDrawsIt) {
  struct Shown {
    std::vector<page::TextPage> pages;
    std::vector<int> bells;
  };
  auto shownAt = [&](const std::string& speedLine, bool local) {
    node.dropLines[4] = speedLine;
    node.Write();
    CurrentDirectory inNode(node.dir.path());
    platform::ResetPage();
    line.sent.clear();
    Shown shown;
    clock.onIdleWait = [&] {
      if (!line.incoming.empty() || !keyboard.keys.empty()) return;
      shown.pages.push_back(page());
      shown.bells.push_back(page().Bells());
      if (local) {
        keyboard.keys.push_back('\r');
      } else {
        line.Queue("\r");
      }
    };
    EXPECT_EQ(ExitCodeOf([&] { RunCommandLine({"node1"}); }), 0);
    return shown;
  };
  // The title stands on every screen: the statistics ring it too.
  const std::pair<const char*, std::vector<int>> titles[] = {{"Today", {0, 0, 0, 0, 0}},
                                                             {"Ring\x07", {1, 2, 3, 4, 5}}};
  for (const auto& [title, bells] : titles) {
    SCOPED_TRACE(title);
    node.calls = NumberedCalls(60);
    node.config.title = title;
    const Shown remote = shownAt("38400 BAUD,N,8,1", false);
    const Shown local = shownAt("0 BAUD,N,8,1", true);
    ASSERT_EQ(local.pages.size(), remote.pages.size());
    ASSERT_GE(local.pages.size(), 5u) << "four pages of callers and the statistics";
    EXPECT_EQ(local.bells, bells) << "bells rung on the sysop's screen by each prompt";
    for (std::size_t i = 0; i < local.pages.size(); ++i) {
      EXPECT_EQ(CellsApart(local.pages[i], remote.pages[i]), std::vector<std::string>{})
          << "page " << i << "\n"
          << local.pages[i].Dump();
    }
  }
}

// A local session makes each call's row without the door's output, which
// only it can match where a text runs to the right edge and wraps: every row
// here must come out as a session with a caller draws it, cell by cell.
TEST_F(ReportRun, ALocalSessionDrawsEachCallRowAsOneWithACallerDoes) {
  struct Row {
    const char* what;
    fixture::Call call;
    std::size_t lengthAt = 0;  // a field whose length byte runs past it, or 0
  };
  auto call = [](std::string name, std::int32_t calls, std::string logOn, std::string logOff) {
    fixture::Call made = NumberedCall(1);
    made.name = std::move(name);
    made.handle = "H " + made.name.substr(0, 20);
    made.calls = calls;
    made.logOn = std::move(logOn);
    made.logOff = std::move(logOff);
    return made;
  };
  const std::vector<Row> rows = {
      {"plain", call("Plain Caller", 5, "10:00", "10:30")},
      {"a new user", call("First Time", 1, "10:00", "10:30")},
      {"a full name", call(std::string(35, 'N'), 2147483647, "23:59", "00:00")},
      {"control bytes shown as marks", call("Bell\x07"
                                            "Back\x08"
                                            "Line\x0A",
                                            3, "\x0D", "\x1B")},
      {"a name running to the record's end", call("Long", 1, "10:00", "10:30"),
       fixture::lastcall::kName},
      {"a handle running to the record's end", call("Handle", 1, "10:00", "10:30"),
       fixture::lastcall::kHandle},
      {"a log-on time that reaches the edge", call("Late", 4, "10:00", "10:30"),
       fixture::lastcall::kLogOn},
      {"a log-off time running to the record's end", call("Later", 4, "10:00", "10:30"),
       fixture::lastcall::kLogOff},
      {"empty texts", call("", 0, "", "")},
  };
  std::string log;
  // Each row twice, so that every row also stands at a page's foot.
  for (int copy = 0; copy < 2; ++copy) {
    for (const Row& row : rows) {
      std::string bytes = fixture::LastCallBytes(row.call);
      if (row.lengthAt != 0) fixture::PutRawText(bytes, row.lengthAt, 255, "");
      log += bytes;
    }
    log += fixture::LastCallLog(NumberedCalls(copy == 0 ? 8 : 0));
  }
  struct Shown {
    std::vector<page::TextPage> pages;
    std::int32_t newUsers = 0;
  };
  auto shownAt = [&](const std::string& speedLine, bool local) {
    node.dropLines[4] = speedLine;
    node.Write();
    node.dir.Write("bbs/LASTCALL.BBS", log);
    CurrentDirectory inNode(node.dir.path());
    platform::ResetPage();
    line.sent.clear();
    Shown shown;
    clock.onIdleWait = [&] {
      if (!line.incoming.empty() || !keyboard.keys.empty()) return;
      shown.pages.push_back(page());
      if (local) {
        keyboard.keys.push_back('\r');
      } else {
        line.Queue("\r");
      }
    };
    EXPECT_EQ(ExitCodeOf([&] { RunCommandLine({"node1"}); }), 0);
    shown.newUsers = NewUserCount;
    return shown;
  };
  for (const char showHandles : {'N', 'Y', '?'}) {
    SCOPED_TRACE(std::string("handles shown: ") + showHandles);
    node.config.showHandles = showHandles;
    const Shown remote = shownAt("38400 BAUD,N,8,1", false);
    const Shown local = shownAt("0 BAUD,N,8,1", true);
    EXPECT_EQ(local.newUsers, remote.newUsers) << "each new user counted once";
    ASSERT_EQ(local.pages.size(), remote.pages.size());
    ASSERT_GE(local.pages.size(), 3u) << "two pages of callers and the statistics";
    for (std::size_t i = 0; i < local.pages.size(); ++i) {
      EXPECT_EQ(CellsApart(local.pages[i], remote.pages[i]), std::vector<std::string>{})
          << "page " << i << "\n"
          << local.pages[i].Dump() << "\nwith a caller:\n"
          << remote.pages[i].Dump();
      EXPECT_EQ(local.pages[i].WhereX(), remote.pages[i].WhereX()) << "page " << i;
      EXPECT_EQ(local.pages[i].WhereY(), remote.pages[i].WhereY()) << "page " << i;
      EXPECT_EQ(local.pages[i].Attribute(), remote.pages[i].Attribute()) << "page " << i;
    }
  }
}

TEST(TitleLine, IsFilledInFrontToThirtyFourColumns) {
  struct Case {
    const char* title;
    std::size_t rulesInFront;
  };
  const std::vector<Case> cases = {
      {"123456789", 10}, {"1234567890123456789", 0}, {"", 19}, {"`3Ti`!tle", 14}};
  ColourCodes.fill("1");
  const char rule = codepage::Cp437("─")[0];
  for (const Case& c : cases) {
    ConfigRecord.HeaderTitle = c.title;
    const std::string line = BuildTitleLine();
    EXPECT_EQ(StripCodes(line).size(), 34u) << c.title;
    // The line itself begins with three rules before its bracket.
    EXPECT_EQ(line.find_first_not_of(rule), c.rulesInFront + 3) << c.title;
  }
}

}  // namespace
