#include "program/report_command.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "codec/escape.h"
#include "door/door.h"
#include "platform/files/files.h"
#include "platform/process/worker.h"
#include "platform/seam/clock.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"
#include "platform/world/world.h"
#include "program/session.h"
#include "program/session_choices.h"

namespace {

constexpr std::uint8_t kEnter = '\r';
// Far from the door's last-minute warning and its time limit.
constexpr std::int32_t kReportSeconds = 59999;

// No driver and no caller: nothing is sent anywhere, and the carrier never
// drops, so no guard of the door can end the report half way.
class ReportLine final : public platform::Line {
 public:
  bool Initialise(int) override { return false; }
  std::string DriverInfo(int) override { return {}; }
  void Transmit(int, std::uint8_t) override {}
  void TransmitBytes(int, std::string_view) override {}
  std::uint8_t Receive(int) override { return 0; }
  platform::PortStatus Status(int) override { return {false, true}; }
  void FlushOutput(int) override {}
  void Deinitialise(int) override {}
  void Drain() override {}
};

// The document as made so far, when it is not sent on as it is made.
std::string kept_document;
std::vector<page::TextPage> pages;
DocumentSink document_sink = nullptr;
// Where either document gathers before it goes to the sink in large pieces.
std::optional<DocumentBuffer> document;

void KeepPiece(std::string_view piece) {
  kept_document += piece;
}

// A report of the real system writes on a thread of its own, so the next
// screens are drawn, or the next calls read, while the last piece is written.
// Tests keep everything on one thread and the document in memory.
std::optional<platform::Worker> writer;
constexpr std::size_t kPiecesQueued = 4;
std::atomic<bool> output_failed = false;
bool output_failure_stopped = false;

// A report that did not reach its reader must not look like a success: the
// writer only notes a failure, and the report stops here, at the next piece.
void StopIfOutputFailed() {
  if (!output_failed || output_failure_stopped) return;
  output_failure_stopped = true;
  platform::RunError(platform::kWriteError);
}

// Runs on the writer's thread: nothing here allocates or ends the process.
void WritePieceNow(std::string_view piece) {
  if (output_failed.load(std::memory_order_relaxed)) return;
  if (!platform::WriteStandardOutput(piece)) output_failed = true;
}

// Either document is made here and each piece written there, straight from
// the document's buffer, which is not filled again before it is written.
void HandOnPiece(std::string_view piece) {
  StopIfOutputFailed();
  writer->Post([piece] { WritePieceNow(piece); });
}

// Every piece handed on is written, or has failed, before the report ends.
void FinishWriting() {
  if (writer) writer->Finish();
}

// Presses Enter at every prompt; the page as the caller saw it then is a
// screen of the web page, the prompt's own row left out.
class ReportKeyboard final : public platform::Keyboard {
 public:
  bool Attached() const override { return true; }
  bool KeyPressed() override { return true; }
  std::uint8_t ReadKey() override {
    const page::TextPage& page = platform::Page();
    if (Choices.ReportMode == ReportFormat::kHtml) {
      AppendHtmlScreen(*document, page);
      document->Pass();
    }
    if (document_sink == &KeepPiece) pages.push_back(page);
    return kEnter;
  }
  void ReadLine() override {}
};

// Time stands still: the door's pauses cost nothing and charge nobody.
class ReportClock final : public platform::Clock {
 public:
  std::int32_t Seconds() override { return 0; }
  void Delay(int) override {}
  void WaitForInput(std::span<platform::WaitDescriptor>, int, std::int64_t) override {}
};

// Nothing to open, no screen to show and nowhere to publish: a report runs
// the session's start-up and checks on its own line, keyboard and clock.
class ReportSystem final : public platform::System {
 public:
  void StartSession(const platform::SessionOptions&) override {}
  bool StartLocalScreen(bool, const platform::ScreenOptions&) override { return true; }
  std::string DefaultWatchDirectory() override { return {}; }
};

ReportSystem report_system;
platform::System* system_before = nullptr;
ReportLine report_line;
ReportKeyboard report_keyboard;
ReportClock report_clock;
bool begun = false;
std::string startup_messages;

// What the start-up wrote on the sysop's screen, as plain text: the rows of
// the text window, without the status bar and without blank rows around it.
// A name quoted there shows its control bytes as escapes, as the door's notes do.
std::string PageMessages() {
  const page::TextPage& page = platform::Page();
  std::vector<std::string> rows;
  for (int row = page.WindowTop(); row <= page.WindowBottom(); ++row) {
    std::string bytes = page.RowBytes(row);
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
    rows.push_back(codec::EscapeControlsCp437(bytes));
  }
  std::size_t first = 0;
  while (first < rows.size() && rows[first].empty()) ++first;
  std::size_t last = rows.size();
  while (last > first && rows[last - 1].empty()) --last;
  std::string text;
  for (std::size_t i = first; i < last; ++i) text += rows[i] + "\n";
  return text;
}

// What the start-up said was looked for and what to do, as a session says it
// below its screen.
std::string Hints() {
  std::string text;
  for (const std::string& hint : platform::TakeHintsAtExit()) {
    text += codec::EscapeControls(hint) + "\n";
  }
  return text;
}

bool WriteAll(std::FILE* stream, std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    return false;
  }
  return std::fflush(stream) == 0;
}

void ExitReport(int code) {
  ReportOutput output = FinishReport(code);
  WriteAll(stderr, output.standardError);
  if (output_failed) {
    // A failure that the writer met after the report's last look at it is
    // told here; one seen earlier stopped the report with its own note.
    if (!output_failure_stopped) std::fputs("Runtime error 101: Disk write error\n", stderr);
    platform::ExitWithCode(platform::kWriteError);
  }
  if (!WriteAll(stdout, output.standardOutput)) {
    std::fputs("Runtime error 101: Disk write error\n", stderr);
    platform::ExitWithCode(platform::kWriteError);
  }
  platform::ExitWithCode(code);
}

}  // namespace

void StartReportMode(ReportFormat format, DocumentSink sink) {
  Choices.ReportMode = format;
  pages.clear();
  kept_document.clear();
  document_sink = sink ? sink : &KeepPiece;
  // A piece handed to the writer stays untouched while it waits or is written.
  document.emplace(document_sink, document_sink == &HandOnPiece ? kPiecesQueued + 1 : 1);
  begun = false;
  startup_messages.clear();
  platform::TakeHintsAtExit();
  platform::ResetPage();
  platform::UseLine(&report_line);
  platform::UseKeyboard(&report_keyboard);
  platform::UseClock(&report_clock);
  if (&platform::TheSystem() != &report_system) system_before = &platform::TheSystem();
  platform::UseSystem(&report_system);
}

void EndReportMode() {
  Choices.ReportMode = ReportFormat::kNone;
  platform::UseLine(nullptr);
  platform::UseKeyboard(nullptr);
  platform::UseClock(nullptr);
  platform::UseSystem(system_before);
  system_before = nullptr;
}

void BeginReport() {
  begun = true;
  // A warning of the start-up (a configuration of another version) goes on
  // standard error; the screens then start from a clear page.
  startup_messages = PageMessages() + Hints();
  DoorRecord& s = DoorState;
  s.CountTime = false;
  s.SecondsLeft = kReportSeconds;
  s.IdleLimit = 0;
  // No caller: the screens are drawn on the page alone.
  s.RemoteOutput = false;
  if (Choices.ReportMode == ReportFormat::kJson) {
    WriteJsonReport(*document);
    platform::EndProcess(0);
  }
  document->Put(HtmlHead(platform::LocalTimeText()));
}

ReportOutput FinishReport(int exitCode) {
  ReportOutput output;
  if (!begun) {
    output.standardError = PageMessages() + Hints();
    return output;
  }
  output.standardError = startup_messages;
  // What was made of the document is sent, whole or not.
  const bool whole = exitCode == 0;
  if (Choices.ReportMode == ReportFormat::kHtml && whole) document->Put(HtmlTail());
  document->Flush();
  FinishWriting();
  if (exitCode != 0) {
    // What was sent of the document stays sent; the code tells that it is
    // not whole.
    // After the checks only a run-time error ends a report with a code; its
    // note is the report's to write, standard error being the report's own.
    output.standardError += "Runtime error " + std::to_string(exitCode) + ": " +
                            std::string(platform::RunErrorText(exitCode)) + "\n";
    return output;
  }
  if (document_sink == &KeepPiece) output.standardOutput = kept_document;
  return output;
}

const std::vector<page::TextPage>& ReportPages() {
  return pages;
}

void RunReportCommand(CommandLine& line) {
  // Under another system the document is kept for FinishReport, and the
  // process ends through that system's own exit handler.
  if (&platform::TheSystem() == &platform::RealSystem()) {
    // A document sent to /dev/null in place of a closed standard output would
    // look like a report made: refused before anything is read.
    if (const platform::Result<void> output = platform::StandardOutputTakesWrites(); !output) {
      std::fprintf(stderr, "brinvale: report: %s; the document has nowhere to go\n",
                   output.Why().c_str());
      platform::ExitWithCode(1);
    }
    // The sysop's notes go to the log as a session's do; a --log file that
    // cannot be opened stops the report before it reads anything.
    if (const platform::Result<void> log = platform::StartSystemLog(line.session.log); !log) {
      std::fprintf(stderr, "brinvale: %s\n", codec::EscapeControls(log.Why()).c_str());
      platform::ExitWithCode(1);
    }
    // Before anything is allocated: running out of memory from here on is
    // told on standard error as the report's own run-time error.
    platform::SetExitHandler(&ExitReport);
    // The writer sleeps until a batch waits, half its slots: a wake-up costs
    // about as long as making a piece.
    writer.emplace(kPiecesQueued, kPiecesQueued / 2);
    StartReportMode(line.reportFormat, &HandOnPiece);
  } else {
    StartReportMode(line.reportFormat);
  }
  // A report is no session: it leaves no socket for watchers either.
  line.watchDir.reset();
  RunSession(line);
}
