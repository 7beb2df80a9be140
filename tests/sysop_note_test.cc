/*
 * Checks when a note for the sysop reaches standard error, and that a runtime error during a
 * report lands in the report's error text. NoteWritten puts a pipe in place of the process's
 * standard error around one call. The first test sets two platform flags before each call and
 * clears them at the end, since they outlive the test.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program/report_command.h"
#include "gtest/gtest.h"
#include "platform/platform.h"

namespace {

// What NoteForSysop writes to standard error, caught on a pipe.
std::string NoteWritten(std::string_view line) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  int saved = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  platform::NoteForSysop(line);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(ends[1]);
  std::string got;
  char buffer[256];
  ssize_t n;
  // Ends at end of file, which comes once no write end is open: descriptor 2 is put back and
  // ends[1] closed above, or this read would block.
  while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
    got.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  return got;
}

TEST(SysopNote, GoesToStandardErrorOnlyWhenNothingElseShowsItAndItIsNotTheCaller) {
  struct Case {
    const char* name;
    bool stderrIsSafe;
    bool displayShown;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no display", true, false, "\xE2\x96\xA0 Cannot Find DORINFO1.DEF\n"},
      {"a display shows it", true, true, ""},
      {"standard error is the caller", false, false, ""},
      {"both", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SetShowPageOnExit(c.stderrIsSafe);
    platform::SetSysopDisplayShown(c.displayShown);
    // Byte FE is the square of code page 437, U+25A0, so it is expected as E2 96 A0 in UTF-8.
    EXPECT_EQ(NoteWritten("\xFE Cannot Find DORINFO1.DEF"), c.expected);
  }
  platform::SetShowPageOnExit(false);
  platform::SetSysopDisplayShown(false);
}

TEST(SysopNote, RuntimeErrorAfterAReportsChecksIsOnItsStandardError) {
  StartReportMode(ReportFormat::kHtml);
  BeginReport();
  ReportOutput output = FinishReport(2);
  EndReportMode();
  EXPECT_EQ(output.standardOutput, "") << "no document after an error";
  EXPECT_NE(output.standardError.find("Runtime error 2: File not found\n"), std::string::npos)
      << output.standardError;
}

}  // namespace
