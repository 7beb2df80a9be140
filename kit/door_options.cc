#include "kit/door_options.h"

#include <algorithm>
#include <limits>

#include "codepage/ascii.h"

namespace {

using platform::Charset;
using platform::Failure;
using platform::LineKind;

// Whether the port of tcp:HOST:PORT will do, and if not why. The resolver
// reads anything that starts as a number does (blanks, a sign, a digit) as a
// number modulo 65536, so 99999 would reach port 34463 and -1 port 65535:
// such a port must be a plain number in range. Any other word is a service
// name for the resolver to look up.
platform::Result<void> CheckPort(std::string_view port) {
  if (port.empty()) return Failure{"the port is missing, as in tcp:127.0.0.1:2323"};
  const char first = port.front();
  const bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-' ||
                       first == ' ' || (first >= '\t' && first <= '\r');
  if (numeric && !WholeNumber<int>(port, 1, 65535)) {
    return Failure{"the port must be a number from 1 to 65535"};
  }
  return {};
}

platform::Result<void> ParseLine(std::string_view value, platform::LineOptions& line) {
  const std::string bad = "--line=" + std::string(value) + ": ";
  if (value == "stdio") {
    line.kind = LineKind::kStdio;
    return {};
  }
  if (value.starts_with("fd:")) {
    auto descriptor = WholeNumber<int>(value.substr(3), 0, std::numeric_limits<int>::max());
    if (!descriptor) return Failure{bad + "the descriptor must be a number, as in fd:3"};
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
      if (close == std::string_view::npos) {
        return Failure{bad + "missing ']' after the IPv6 address"};
      }
      host = rest.substr(1, close - 1);
      if (close + 1 == rest.size() || rest[close + 1] != ':') {
        return Failure{bad + "expected ':' and a port after ']', as in tcp:[::1]:2323"};
      }
      port = rest.substr(close + 2);
    } else {
      std::size_t colon = rest.rfind(':');
      if (colon == std::string_view::npos || colon == 0) {
        return Failure{bad + "give a host and a port, as in tcp:127.0.0.1:2323 or tcp:[::1]:2323"};
      }
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
    }
    if (host.empty()) return Failure{bad + "the host is empty"};
    if (platform::Result<void> checked = CheckPort(port); !checked) {
      return Failure{bad + checked.Why()};
    }
    line.kind = LineKind::kTcp;
    line.host = std::string(host);
    line.port = std::string(port);
    return {};
  }
  if (value.starts_with("serial:")) {
    if (value.size() == 7) return Failure{bad + "name the device, as in serial:/dev/ttyS0"};
    line.kind = LineKind::kSerial;
    line.device = std::string(value.substr(7));
    return {};
  }
  return Failure{bad + "expected stdio, fd:N, tcp:HOST:PORT or serial:DEVICE"};
}

platform::Result<void> ParseDrive(std::string_view value, std::vector<DriveMapping>& drives) {
  const bool letter = value.size() >= 3 && value[1] == ':' && codepage::IsAsciiLetter(value[0]);
  if (!letter) {
    return Failure{"--drive=" + std::string(value) +
                   ": expected a letter, a colon and a directory, as in E:/srv/bbs"};
  }
  drives.push_back({codepage::AsciiUpper(value[0]), std::string(value.substr(2))});
  return {};
}

}  // namespace

std::optional<platform::Charset> CharsetNamed(std::string_view name) {
  std::string plain;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    plain += codepage::AsciiLower(c);
  }
  if (plain == "utf8" || plain == "csutf8") return Charset::kUtf8;
  if (plain == "cp437" || plain == "ibm437" || plain == "437" || plain == "cspc8codepage437") {
    return Charset::kCp437;
  }
  if (plain == "auto") return Charset::kAuto;
  return std::nullopt;
}

OptionWord SplitOption(std::string_view argument) {
  OptionWord word{argument.substr(std::min<std::size_t>(2, argument.size())), std::nullopt};
  if (std::size_t equals = word.name.find('='); equals != std::string_view::npos) {
    word.value = word.name.substr(equals + 1);
    word.name = word.name.substr(0, equals);
  }
  return word;
}

bool DoorOptionTakesValue(std::string_view name) {
  return name == "line" || name == "speed" || name == "charset" || name == "drive" ||
         name == "local" || name == "watch-dir" || name == "node" || name == "log";
}

platform::Result<bool> ParseDoorOption(std::string_view name, std::optional<std::string_view> value,
                                       DoorOptions& options) {
  auto flag = [&](bool& target) -> platform::Result<bool> {
    if (value) return Failure{"--" + std::string(name) + " takes no value"};
    target = true;
    return true;
  };
  auto taken = [](const platform::Result<void>& parsed) -> platform::Result<bool> {
    if (!parsed) return Failure{parsed.Why()};
    return true;
  };
  if (name == "help") return flag(options.help);
  if (name == "version") return flag(options.version);
  if (name == "telnet") return flag(options.session.line.telnet);
  if (name == "dump-screen") return flag(options.session.screen.dumpScreen);
  if (!DoorOptionTakesValue(name)) return false;
  if (!value) {
    return Failure{"--" + std::string(name) + " needs a value, as in --" + std::string(name) +
                   "=..."};
  }
  if (name == "line") {
    platform::Result<void> parsed = ParseLine(*value, options.session.line);
    if (parsed) options.lineGiven = true;
    return taken(parsed);
  }
  if (name == "speed") {
    auto speed = WholeNumber<std::int32_t>(*value, 0, std::numeric_limits<std::int32_t>::max());
    if (!speed) {
      return Failure{"--speed=" + std::string(*value) +
                     ": the speed must be a whole number of bits per second"};
    }
    options.speed = *speed;
    return true;
  }
  if (name == "charset") {
    auto charset = CharsetNamed(*value);
    if (!charset) {
      return Failure{"--charset=" + std::string(*value) + ": expected cp437, utf8 or auto"};
    }
    options.session.line.charset = *charset;
    options.charsetGiven = true;
    return true;
  }
  if (name == "drive") return taken(ParseDrive(*value, options.drives));
  if (name == "local") {
    if (value->empty()) return Failure{"--local= needs a device, as in --local=/dev/pts/3"};
    options.session.screen.localDevice = std::string(*value);
    return true;
  }
  if (name == "node") {
    auto node = WholeNumber<int>(*value, 1, 255);
    if (!node) {
      return Failure{"--node=" + std::string(*value) + ": the node must be a number from 1 to 255"};
    }
    options.node = *node;
    return true;
  }
  if (name == "log") {
    if (value->empty()) return Failure{"--log= needs a file, or none"};
    options.session.log.off = *value == "none";
    options.session.log.file = *value == "none" ? std::string() : std::string(*value);
    return true;
  }
  // --watch-dir
  if (value->empty()) return Failure{"--watch-dir= needs a directory"};
  options.watchDir = std::string(*value);
  return true;
}

std::string WithTheFormThatWorks(std::string_view error, std::string_view name,
                                 std::string_view word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./:@%+,-") == std::string_view::npos;
  std::string value;
  if (plain) {
    value = std::string(word);
  } else {
    value = "'";
    for (char c : word) value += c == '\'' ? std::string("'\\''") : std::string(1, c);
    value += "'";
  }
  return std::string(error) + "; write --" + std::string(name) + "=" + value +
         ", with '=' and no blank";
}

const std::string_view kDoorOptionsHelp =
    "  --line=stdio           the caller on standard input and output (default)\n"
    "  --line=fd:N            the caller on inherited descriptor N (socket or tty)\n"
    "  --line=tcp:HOST:PORT   connect to a TCP port the BBS opened for the door\n"
    "  --line=serial:DEVICE   the caller on a serial tty; carrier from the modem's DCD\n"
    "  --telnet               the line is a raw telnet connection\n"
    "  --charset=cp437|utf8   the caller's terminal (default cp437)\n"
    "  --charset=auto         ask the caller's terminal which of the two it shows\n"
    "  --speed=N              use N bit/s instead of the drop file's speed\n"
    "  --drive=X:DIR          map DOS drive letter X to the directory DIR (repeatable)\n"
    "  --local=DEVICE         show the sysop's screen on a terminal device\n"
    "  --dump-screen          write the final sysop's screen to standard error\n"
    "  --watch-dir=DIR        where running doors publish their screens\n"
    "                         (default $BRINVALE_WATCH_DIR, else /tmp/brinvale-UID)\n"
    "  --node=N               publish this session as node N (default: the first\n"
    "                         free node number)\n"
    "  --log=FILE             also append the sysop's notes, timestamped, to FILE\n"
    "                         (they always go to the system log as well)\n"
    "  --log=none             keep the notes out of the system log and any file\n"
    "  --help                 show this text\n"
    "  --version              show the version\n";
