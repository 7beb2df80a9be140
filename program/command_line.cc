#include "program/command_line.h"

#include <iterator>

#include "codepage/ascii.h"
#include "kit/nearest_name.h"

namespace {

// One "--name" or "--name=value" argument; returns what was wrong, if anything.
std::string ParseOption(const OptionWord& word, CommandLine& line) {
  const auto [name, value] = word;
  const platform::Result<bool> mine = ParseDoorOption(name, value, line);
  if (!mine) return mine.Why();
  if (*mine) return {};
  if (name != "keys" && name != "json" && name != "html") {
    std::vector<std::string_view> names(std::begin(kDoorOptionNames), std::end(kDoorOptionNames));
    names.insert(names.end(), {"keys", "json", "html"});
    return "unknown option --" + std::string(name) + DidYouMean(name, names);
  }
  if (value) return "--" + std::string(name) + " takes no value";
  if (name == "keys") {
    line.watchKeys = true;
    return {};
  }
  ReportFormat format = name == "json" ? ReportFormat::kJson : ReportFormat::kHtml;
  if (line.reportFormat != ReportFormat::kNone && line.reportFormat != format) {
    return "--json and --html cannot both be given";
  }
  line.reportFormat = format;
  return {};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  std::vector<std::string_view> words;
  bool unknownOption = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument.starts_with("--")) {
      const OptionWord word = SplitOption(argument);
      std::string error = ParseOption(word, line);
      // "--node 2": the value after a blank is refused with the form that works.
      if (!error.empty() && !word.value && DoorOptionTakesValue(word.name) &&
          i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
        error = WithTheFormThatWorks(error, word.name, arguments[i + 1]);
      }
      if (!error.empty() && line.error.empty()) {
        line.error = error;
        unknownOption = error.starts_with("unknown option");
      }
    } else {
      words.push_back(argument);
    }
  }
  if (line.help || line.version) {
    line.command = line.help ? Command::kHelp : Command::kVersion;
    return line;
  }

  std::size_t next = 0;
  if (!words.empty() && (words[0] == "report" || words[0] == "watch")) {
    line.command = words[0] == "report" ? Command::kReport : Command::kWatch;
    next = 1;
  }
  if (line.command == Command::kWatch) {
    if (next < words.size()) {
      auto node = WholeNumber<int>(words[next], 1, 255);
      if (!node && line.error.empty()) {
        line.error =
            "watch " + std::string(words[next]) + ": the node must be a number from 1 to 255";
      }
      line.nodeToWatch = node;
      ++next;
    }
  } else if (next < words.size()) {
    line.dropArgument = std::string(words[next]);
    ++next;
  }
  if (line.command == Command::kReport && line.reportFormat == ReportFormat::kNone) {
    // An unknown option where no format was given was most likely meant as one.
    if (line.error.empty()) {
      line.error = "report needs --json or --html";
    } else if (unknownOption) {
      line.error += " (a report's formats are --json and --html)";
    }
  }
  // The report's start-up would stop without a drop path too, but a command
  // line is answered with the command's usage, not the session's.
  if (line.command == Command::kReport && !line.dropArgument && line.error.empty()) {
    line.error = "report needs a drop path";
  }
  // Further words are ignored, as a BBS may pass more than the door reads.
  (void)next;
  return line;
}

std::string IgnoredDriveNote(const CommandLine& line) {
  if (!line.dropArgument) return {};
  const std::string& argument = *line.dropArgument;
  // /D:X:DIR, the switch in either case, X one letter.
  if (argument.size() < 5 || argument[0] != '/' || codepage::AsciiUpper(argument[1]) != 'D' ||
      argument[2] != ':' || argument[4] != ':') {
    return {};
  }
  const char letter = codepage::AsciiUpper(argument[3]);
  for (const DriveMapping& drive : line.drives) {
    if (drive.letter != letter) continue;
    const std::string rest = argument.substr(5);
    return "the switch form " + argument +
           " drops its drive letter, so --drive=" + std::string(1, letter) +
           ": does not apply to it; give " + std::string(1, letter) + ":" + rest +
           " as the drop path to use the mapping";
  }
  return {};
}

std::string UsageText() {
  return std::string(R"(Usage: brinvale [OPTIONS] DROPPATH
       )") +
         std::string(kReportUsage) +
         R"(
       brinvale watch [N] [--keys] [--watch-dir=DIR]

Shows the caller on line today's callers and the day's call statistics.
DROPPATH is the directory that holds DORINFO1.DEF and EXITINFO.BBS; a single
backslash means the BBS path of BRINVALE.CFG, and /D:X:DIR is the DOS switch
form. BRINVALE.CFG is read from the current directory.

Options:
)" + std::string(kDoorOptionsHelp) +
         R"(
Exit codes: 0 normal end (also time limit, inactivity, lost carrier);
1 bad command line, no DROPPATH, no BRINVALE.CFG, no drop file, a line or a
--log file that cannot be opened, or a local session without a terminal;
2 no EXITINFO.BBS; 3 no LASTCALL.BBS; 128 + the signal for SIGTERM (143) and
SIGINT (130), and for SIGHUP (129) in a local session;
otherwise a run-time error number (2 file not found, 3 path not found, 4 too
many open files, 5 access denied, 100 read error, 101 write error, 203 heap
overflow).
)";
}
