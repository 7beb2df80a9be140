// The answer a caller's terminal gives to the character-set probe, and what
// the door makes of it.

#include "codec/cursor_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using codec::CodeFromColumn;
using codec::CodeFromTerminalType;
using codec::CursorReport;
using codec::CursorReportReader;
using codec::TerminalCode;

// One run of the reader: the bytes fed and what must come of them.
struct ReaderCase {
  const char* name;
  std::string received;
  std::string passed;  // what goes on as keys
  int reports;         // reports taken out
  int column;          // of the last valid one, 0 when none was valid
};

// Bytes go in one at a time and leave in one of two ways: as keys in `passed`, or as a report
// fetched with TakeReport.
TEST(CursorReportReader, TakesOutReportsAndHandsOnEverythingElseInOrder) {
  // Being taken out and being valid are two things. ESC [ digits or semicolons R leaves the key
  // stream even when its numbers are useless, and then gives an invalid report; only a row and a
  // column from 1 to 9999 make a valid one. Any byte that does not fit, such as the ? of a private
  // report or the n of a request, sends everything held on as keys.
  const std::vector<ReaderCase> cases = {
      {"a report alone", "\x1B[24;2R", "", 1, 2},
      {"keys around a report", "ab\x1B[1;4Rc\r", "abc\r", 1, 4},
      {"a cursor key is no report", "\x1B[A", "\x1B[A", 0, 0},
      {"a function key is no report", "\x1B[15~\x1BOP", "\x1B[15~\x1BOP", 0, 0},
      {"a report with a key right behind", "\x1B[1;2R\x1B[B", "\x1B[B", 1, 2},
      {"two reports", "\x1B[1;2R\x1B[3;4R", "", 2, 4},
      {"an ESC before the report is a key", "\x1B\x1B[1;2R", "\x1B", 1, 2},
      {"row without column is garbage", "\x1B[5R", "", 1, 0},
      {"no numbers is garbage", "\x1B[;R", "", 1, 0},
      {"zero is garbage", "\x1B[0;0R", "", 1, 0},
      {"five digits are garbage", "\x1B[1;99999R", "", 1, 0},
      {"three numbers are garbage", "\x1B[1;2;3R", "", 1, 0},
      {"the largest numbers", "\x1B[9999;9999R", "", 1, 9999},
      {"fifteen digits are garbage, and taken out", "\x1B[1;222222222222222R", "", 1, 0},
      {"a private report is no cursor report", "\x1B[?1;2R", "\x1B[?1;2R", 0, 0},
      {"bytes that are no report", "\x1B[6n\x80\xFF", "\x1B[6n\x80\xFF", 0, 0},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    CursorReportReader reader;
    std::string passed;
    int reports = 0;
    int column = 0;
    for (char byte : c.received) {
      reader.Feed(static_cast<std::uint8_t>(byte), 0, passed);
      // Asking after every byte counts two reports in one string separately.
      if (std::optional<CursorReport> report = reader.TakeReport()) {
        ++reports;
        // An invalid report sets the column back to 0, so an earlier good answer cannot hide it.
        column = report->valid ? report->column : 0;
      }
    }
    // Lets go of a beginning still held at the end of the input; without it, bytes stuck in the
    // reader would go unnoticed.
    reader.Release(passed);
    EXPECT_EQ(passed, c.passed);
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(column, c.column);
  }
}

// Answers a hostile or broken terminal may give: each "ESC [ digits ; digits
// R" is taken out whole, however long, and only numbers in range count.
TEST(CursorReportReader, AnAnswerOfAnyLengthIsTakenOutAndNeverHandedOnAsKeys) {
  // Twenty nines are more than even 64 bits hold, so a plain conversion would overflow.
  const std::string twenty(20, '9');
  // 4294967298 is 2 to the 32nd plus 2: cut to 32 bits it would pass for column 2, the answer of a
  // UTF-8 terminal. The thirty zeros before a 2 are refused for their length, although the value
  // is small. The good answer after an overflowing one shows that nothing of the first is carried
  // over.
  const std::vector<ReaderCase> cases = {
      {"twenty digits of column", "\x1B[1;" + twenty + "R", "", 1, 0},
      {"twenty digits of row", "\x1B[" + twenty + ";2R", "", 1, 0},
      {"twenty digits each", "\x1B[" + twenty + ";" + twenty + "R", "", 1, 0},
      {"a number past 32 bits", "\x1B[1;4294967298R", "", 1, 0},
      {"leading zeros past the kept length", "\x1B[1;" + std::string(30, '0') + "2R", "", 1, 0},
      {"a thousand digits, then a key", "\x1B[1;" + std::string(1000, '1') + "Rx", "x", 1, 0},
      {"an overflowing answer, then a good one", "\x1B[1;" + twenty + "R\x1B[3;2R", "", 2, 2},
      {"many semicolons", "\x1B[" + std::string(40, ';') + "R", "", 1, 0},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    CursorReportReader reader;
    std::string passed;
    int reports = 0;
    int column = 0;
    for (char byte : c.received) {
      reader.Feed(static_cast<std::uint8_t>(byte), 0, passed);
      if (std::optional<CursorReport> report = reader.TakeReport()) {
        ++reports;
        column = report->valid ? report->column : 0;
      }
      // One byte is allowed for the x typed behind the thousand digits.
      EXPECT_LE(passed.size(), 1u) << "nothing of the answer goes on as keys";
    }
    // Checked without a Release: the R alone must end the report.
    EXPECT_FALSE(reader.Holding());
    EXPECT_EQ(passed, c.passed);
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(column, c.column);
  }
}

TEST(CursorReportReader, AnAnswerCutShortIsToldFromAKeyThatMayHaveBeenTyped) {
  struct Case {
    const char* name;
    std::string held;
    bool answer;  // dropped when its time is up, rather than typed
  };
  // A person can type ESC, or ESC and [, so those count as keys. From the first digit on, the
  // beginning counts as the terminal's answer, and an overflow does not change that.
  const std::vector<Case> cases = {
      {"ESC alone", "\x1B", false},
      {"ESC [", "\x1B[", false},
      {"a row", "\x1B[12", true},
      {"a row and its semicolon", "\x1B[12;", true},
      {"an overflowing column, unfinished", "\x1B[1;" + std::string(40, '7'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CursorReportReader reader;
    std::string passed;
    for (char byte : c.held) reader.Feed(static_cast<std::uint8_t>(byte), 7, passed);
    EXPECT_EQ(passed, "");
    EXPECT_TRUE(reader.Holding());
    EXPECT_EQ(reader.HoldingAnswer(), c.answer);
    // Drop forgets the held bytes for good, where Release would hand them on as keys.
    reader.Drop();
    EXPECT_FALSE(reader.Holding());
    EXPECT_FALSE(reader.TakeReport().has_value()) << "a dropped beginning is no report";
  }
}

// The x is passed on at once, since only bytes from an ESC on can begin a report.
TEST(CursorReportReader, HoldsABeginningUntilItIsKnownAndCanLetItGo) {
  CursorReportReader reader;
  std::string passed;
  for (char byte : std::string("x\x1B[12;"))
    reader.Feed(static_cast<std::uint8_t>(byte), 70, passed);
  EXPECT_EQ(passed, "x");
  EXPECT_TRUE(reader.Holding());
  // The time is the one given with the bytes, here 70 for all of them; the reader has no clock of
  // its own.
  EXPECT_EQ(reader.HeldSinceMs(), 70);
  reader.Release(passed);
  EXPECT_EQ(passed, "x\x1B[12;") << "what was typed goes on as it came";
  EXPECT_FALSE(reader.Holding());
  EXPECT_FALSE(reader.TakeReport().has_value());
}

TEST(CharsetProbe, ErasesItselfAfterTheQuestion) {
  const std::string probe(codec::CharsetProbe());
  // In order: back to column 1, the three UTF-8 bytes of a horizontal line, the request for the
  // cursor's position, back to column 1, and erase to the end of the line. The request must come
  // before the second return, or the answer would always be column 1.
  EXPECT_EQ(probe, "\r\xE2\x94\x80\x1B[6n\r\x1B[K");
}

TEST(CharsetProbe, TheColumnAnsweredTellsTheCharacterSet) {
  // The probe starts in column 1. A UTF-8 terminal draws its three bytes as one character and
  // stands in column 2, or 3 if it draws the line double width. A code page 437 terminal draws
  // three characters and stands in column 4. Any other column tells nothing.
  const std::vector<std::pair<int, TerminalCode>> cases = {
      {1, TerminalCode::kUnknown}, {2, TerminalCode::kUtf8},    {3, TerminalCode::kUtf8},
      {4, TerminalCode::kCp437},   {5, TerminalCode::kUnknown}, {80, TerminalCode::kUnknown}};
  for (const auto& [column, code] : cases) EXPECT_EQ(CodeFromColumn(column), code) << column;
}

TEST(CharsetProbe, ATelnetTerminalTypeNamesItsCharacterSet) {
  // Letter case does not count, and a known name may be followed by a dash or a dot and more. It
  // must end there, though: "xtermish" and "ansiterm" only begin like known names and stay
  // unknown.
  const std::vector<std::pair<const char*, TerminalCode>> cases = {
      {"xterm", TerminalCode::kUtf8},
      {"XTERM-256COLOR", TerminalCode::kUtf8},
      {"xterm-kitty", TerminalCode::kUtf8},
      {"screen", TerminalCode::kUtf8},
      {"screen.xterm-256color", TerminalCode::kUtf8},
      {"screen-256color", TerminalCode::kUtf8},
      {"tmux-256color", TerminalCode::kUtf8},
      {"rxvt-unicode", TerminalCode::kUtf8},
      {"linux", TerminalCode::kUtf8},
      {"ansi", TerminalCode::kCp437},
      {"ANSI-BBS", TerminalCode::kCp437},
      {"pcansi", TerminalCode::kCp437},
      {"syncterm", TerminalCode::kCp437},
      {"SyncTERM", TerminalCode::kCp437},
      {"vt100", TerminalCode::kUnknown},
      {"dumb", TerminalCode::kUnknown},
      {"", TerminalCode::kUnknown},
      {"xtermish", TerminalCode::kUnknown},
      {"ansiterm", TerminalCode::kUnknown},
  };
  for (const auto& [type, code] : cases) EXPECT_EQ(CodeFromTerminalType(type), code) << type;
}

}  // namespace
