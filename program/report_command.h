#pragma once

#include <string>
#include <vector>

#include "page/text_page.h"
#include "program/command_line.h"
#include "program/session.h"
#include "reports/documents.h"

// `brinvale report`: the session's start-up and checks, then the day's calls
// as one document on standard output instead of two screens on a line. No
// line is opened, nothing waits, and nothing but the document reaches
// standard output.

// Runs the report as the command line asks and ends the process: 0 after the
// document, otherwise the session's exit code with its messages as plain
// text on standard error. Under a system put behind the platform seam in
// place of the real one the document is kept and the process ends through
// that system's exit handler, which then takes the document from
// FinishReport.
[[noreturn]] void RunReportCommand(CommandLine& line);

// The parts of RunReportCommand, for a caller that ends the process its own way.
// StartReportMode puts the report's line, keyboard and clock behind the seam:
// every prompt is answered at once. The document goes to `sink` as it is
// made; without one it is kept, with each page as shown, for FinishReport
// and ReportPages.
void StartReportMode(ReportFormat format, DocumentSink sink = nullptr);
void EndReportMode();
// Called by the report run once the checks have passed; in a JSON report it
// does not return.
void BeginReport();
// What the report writes when the process ends with this code: the end of
// the document (all of it when it was kept), or an error's note.
struct ReportOutput {
  std::string standardOutput;
  std::string standardError;
};
ReportOutput FinishReport(int exitCode);

// The pages the caller was shown, each as it stood at its prompt, when the
// document is kept.
const std::vector<page::TextPage>& ReportPages();
