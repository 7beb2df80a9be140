#include "program/command_line.h"

#include <charconv>
#include <limits>

namespace {

using platform::Charset;
using platform::LineKind;

// A whole decimal number in a range; nothing before or after it.
template <typename Number>
std::optional<Number> WholeNumber(std::string_view text, Number lowest, Number highest) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc{} || stop != end) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// What is wrong with the port of tcp:HOST:PORT, if anything. The resolver
// reads anything that starts as a number does (blanks, a sign, a digit) as a
// number modulo 65536, so 99999 would reach port 34463 and -1 port 65535:
// such a port must be a plain number in range. Any other word is a service
// name for the resolver to look up.
std::string PortProblem(std::string_view port) {
  if (port.empty()) return "the port is missing, as in tcp:127.0.0.1:2323";
  const char first = port.front();
  const bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-' ||
                       first == ' ' || (first >= '\t' && first <= '\r');
  if (numeric && !WholeNumber<int>(port, 1, 65535)) {
    return "the port must be a number from 1 to 65535";
  }
  return {};
}

std::string ParseLine(std::string_view value, platform::LineOptions& line) {
  const std::string bad = "--line=" + std::string(value) + ": ";
  if (value == "stdio") {
    line.kind = LineKind::kStdio;
    return {};
  }
  if (value.starts_with("fd:")) {
    auto descriptor = WholeNumber<int>(value.substr(3), 0, std::numeric_limits<int>::max());
    if (!descriptor) return bad + "the descriptor must be a number, as in fd:3";
    line.kind = LineKind::kDescriptor;
    line.descriptor = *descriptor;
    return {};
  }
  if (value.starts_with("tcp:")) {
    std::string_view rest = value.substr(4);
    std::string_view host, port;
    if (rest.starts_with('[')) {
      // An IPv6 address in brackets, as in a URL, so its colons are not the port's.
      std::size_t close = rest.find(']');
      if (close == std::string_view::npos) return bad + "missing ']' after the IPv6 address";
      host = rest.substr(1, close - 1);
      if (close + 1 == rest.size() || rest[close + 1] != ':') {
        return bad + "expected ':' and a port after ']', as in tcp:[::1]:2323";
      }
      port = rest.substr(close + 2);
    } else {
      std::size_t colon = rest.rfind(':');
      if (colon == std::string_view::npos || colon == 0) {
        return bad + "give a host and a port, as in tcp:127.0.0.1:2323 or tcp:[::1]:2323";
      }
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
    }
    if (host.empty()) return bad + "the host is empty";
    if (std::string problem = PortProblem(port); !problem.empty()) return bad + problem;
    line.kind = LineKind::kTcp;
    line.host = std::string(host);
    line.port = std::string(port);
    return {};
  }
  if (value.starts_with("serial:")) {
    if (value.size() == 7) return bad + "name the device, as in serial:/dev/ttyS0";
    line.kind = LineKind::kSerial;
    line.device = std::string(value.substr(7));
    return {};
  }
  return bad + "expected stdio, fd:N, tcp:HOST:PORT or serial:DEVICE";
}

std::string ParseDrive(std::string_view value, std::vector<DriveMapping>& drives) {
  const bool letter =
      value.size() >= 3 && value[1] == ':' &&
      ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
  if (!letter)
    return "--drive=" + std::string(value) +
           ": expected a letter, a colon and a directory, as in E:/srv/bbs";
  char upper = value[0] >= 'a' ? static_cast<char>(value[0] - 'a' + 'A') : value[0];
  drives.push_back({upper, std::string(value.substr(2))});
  return {};
}

// One "--name" or "--name=value" argument; returns what was wrong, if anything.
std::string ParseOption(std::string_view argument, CommandLine& line) {
  std::string_view name = argument.substr(2);
  std::optional<std::string_view> value;
  if (std::size_t equals = name.find('='); equals != std::string_view::npos) {
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
  }
  auto flag = [&](bool& target) -> std::string {
    if (value) return "--" + std::string(name) + " takes no value";
    target = true;
    return {};
  };
  auto needsValue = [&]() -> std::string {
    return "--" + std::string(name) + " needs a value, as in --" + std::string(name) + "=...";
  };
  bool set = false;
  if (name == "help") {
    std::string error = flag(set);
    if (error.empty()) line.command = Command::kHelp;
    return error;
  }
  if (name == "version") {
    std::string error = flag(set);
    if (error.empty() && line.command != Command::kHelp) line.command = Command::kVersion;
    return error;
  }
  if (name == "telnet") return flag(line.session.line.telnet);
  if (name == "dump-screen") return flag(line.session.screen.dumpScreen);
  if (name == "keys") return flag(line.watchKeys);
  if (name == "json" || name == "html") {
    std::string error = flag(set);
    if (!error.empty()) return error;
    ReportFormat format = name == "json" ? ReportFormat::kJson : ReportFormat::kHtml;
    if (line.reportFormat != ReportFormat::kNone && line.reportFormat != format) {
      return "--json and --html cannot both be given";
    }
    line.reportFormat = format;
    return {};
  }
  if (!value) {
    if (name == "line" || name == "speed" || name == "charset" || name == "drive" ||
        name == "local" || name == "watch-dir" || name == "node" || name == "log") {
      return needsValue();
    }
    return "unknown option --" + std::string(name);
  }
  if (name == "line") return ParseLine(*value, line.session.line);
  if (name == "speed") {
    auto speed = WholeNumber<std::int32_t>(*value, 0, std::numeric_limits<std::int32_t>::max());
    if (!speed)
      return "--speed=" + std::string(*value) +
             ": the speed must be a whole number of bits per second";
    line.speed = *speed;
    return {};
  }
  if (name == "charset") {
    if (*value == "cp437") {
      line.session.line.charset = Charset::kCp437;
    } else if (*value == "utf8" || *value == "utf-8") {
      line.session.line.charset = Charset::kUtf8;
    } else if (*value == "auto") {
      line.session.line.charset = Charset::kAuto;
    } else {
      return "--charset=" + std::string(*value) + ": expected cp437, utf8 or auto";
    }
    return {};
  }
  if (name == "drive") return ParseDrive(*value, line.drives);
  if (name == "local") {
    if (value->empty()) return "--local= needs a device, as in --local=/dev/pts/3";
    line.session.screen.localDevice = std::string(*value);
    return {};
  }
  if (name == "node") {
    auto node = WholeNumber<int>(*value, 1, 255);
    if (!node) return "--node=" + std::string(*value) + ": the node must be a number from 1 to 255";
    line.node = *node;
    return {};
  }
  if (name == "log") {
    if (value->empty()) return "--log= needs a file, or none";
    line.session.log.off = *value == "none";
    line.session.log.file = *value == "none" ? std::string() : std::string(*value);
    return {};
  }
  if (name == "watch-dir") {
    if (value->empty()) return "--watch-dir= needs a directory";
    line.watchDir = std::string(*value);
    return {};
  }
  return "unknown option --" + std::string(name);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  std::vector<std::string_view> words;
  for (std::string_view argument : arguments) {
    if (argument.starts_with("--")) {
      std::string error = ParseOption(argument, line);
      if (!error.empty() && line.error.empty()) line.error = error;
    } else {
      words.push_back(argument);
    }
  }
  if (line.command == Command::kHelp || line.command == Command::kVersion) return line;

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
      line.watchNode = node;
      ++next;
    }
  } else if (next < words.size()) {
    line.dropArgument = std::string(words[next]);
    ++next;
  }
  if (line.command == Command::kReport && line.reportFormat == ReportFormat::kNone &&
      line.error.empty()) {
    line.error = "report needs --json or --html";
  }
  // Further words are ignored, as a BBS may pass more than the door reads.
  (void)next;
  return line;
}

std::string UsageText() {
  return R"(Usage: brinvale [OPTIONS] DROPPATH
       brinvale report --json|--html [OPTIONS] DROPPATH
       brinvale watch [N] [--keys] [--watch-dir=DIR]

Shows the caller on line today's callers and the day's call statistics.
DROPPATH is the directory that holds DORINFO1.DEF and EXITINFO.BBS; a single
backslash means the BBS path of BRINVALE.CFG, and /D:X:DIR is the DOS switch
form. BRINVALE.CFG is read from the current directory.

Options:
  --line=stdio           the caller on standard input and output (default)
  --line=fd:N            the caller on inherited descriptor N (socket or tty)
  --line=tcp:HOST:PORT   connect to a TCP port the BBS opened for the door
  --line=serial:DEVICE   the caller on a serial tty; carrier from the modem's DCD
  --telnet               the line is a raw telnet connection
  --charset=cp437|utf8   the caller's terminal (default cp437)
  --charset=auto         ask the caller's terminal which of the two it shows
  --speed=N              use N bit/s instead of the drop file's speed
  --drive=X:DIR          map DOS drive letter X to the directory DIR (repeatable)
  --local=DEVICE         show the sysop's screen on a terminal device
  --dump-screen          write the final sysop's screen to standard error
  --watch-dir=DIR        where running doors publish their screens
                         (default $BRINVALE_WATCH_DIR, else /tmp/brinvale-UID)
  --node=N               publish this session as node N (default: the first
                         free node number)
  --log=FILE             also append the sysop's notes, timestamped, to FILE
                         (they always go to the system log as well)
  --log=none             keep the notes out of the system log and any file
  --help                 show this text
  --version              show the version

Exit codes: 0 normal end (also time limit, inactivity, lost carrier);
1 bad command line, no DROPPATH, no BRINVALE.CFG, no drop file, a line or a
--log file that cannot be opened, or a local session without a terminal; 2 no EXITINFO.BBS; 3 no LASTCALL.BBS; 128 + the signal for
SIGTERM (143) and SIGINT (130), and for SIGHUP (129) in a local session;
otherwise a run-time error number (2, 3, 4, 5, 100, 101).
)";
}
