#include "program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Charset;
using platform::LineKind;

CommandLine Parse(std::vector<std::string_view> arguments) {
  return ParseCommandLine(arguments);
}

TEST(CommandLine, TakesTheFirstWordAsTheDropPathWholeWhereverOptionsStand) {
  CommandLine line = Parse({"--telnet", "/srv/my bbs/node 1", "--speed=38400", "ignored"});
  ASSERT_EQ(line.error, "");
  EXPECT_EQ(line.command, Command::kSession);
  EXPECT_EQ(line.dropArgument, "/srv/my bbs/node 1");
  EXPECT_TRUE(line.session.line.telnet);
  EXPECT_EQ(line.speed, 38400);
}

TEST(CommandLine, KeepsTheDosFormsOfTheDropPath) {
  EXPECT_EQ(Parse({"\\"}).dropArgument, "\\");
  EXPECT_EQ(Parse({"/D:C:/bbs/node1"}).dropArgument, "/D:C:/bbs/node1");
  EXPECT_FALSE(Parse({}).dropArgument.has_value());
  EXPECT_EQ(Parse({}).error, "");
}

TEST(CommandLine, ReadsEveryTransport) {
  struct Case {
    const char* option;
    LineKind kind;
    int descriptor;
    const char* host;
    const char* port;
    const char* device;
  };
  const std::vector<Case> cases = {
      {"--line=stdio", LineKind::kStdio, -1, "", "", ""},
      {"--line=fd:3", LineKind::kDescriptor, 3, "", "", ""},
      {"--line=tcp:127.0.0.1:2323", LineKind::kTcp, -1, "127.0.0.1", "2323", ""},
      {"--line=tcp:[::1]:2323", LineKind::kTcp, -1, "::1", "2323", ""},
      {"--line=tcp:bbs.example:telnet", LineKind::kTcp, -1, "bbs.example", "telnet", ""},
      {"--line=serial:/dev/ttyS0", LineKind::kSerial, -1, "", "", "/dev/ttyS0"},
  };
  for (const Case& c : cases) {
    CommandLine line = Parse({c.option, "node1"});
    ASSERT_EQ(line.error, "") << c.option;
    EXPECT_EQ(line.session.line.kind, c.kind) << c.option;
    EXPECT_EQ(line.session.line.descriptor, c.descriptor) << c.option;
    EXPECT_EQ(line.session.line.host, c.host) << c.option;
    EXPECT_EQ(line.session.line.port, c.port) << c.option;
    EXPECT_EQ(line.session.line.device, c.device) << c.option;
  }
}

TEST(CommandLine, ReadsScreenCharsetAndDriveOptions) {
  CommandLine line = Parse({"--charset=utf8", "--drive=e:/srv/bbs", "--drive=F:/mnt/files dir",
                            "--local=/dev/pts/4", "--dump-screen", "n"});
  ASSERT_EQ(line.error, "");
  EXPECT_EQ(line.session.line.charset, Charset::kUtf8);
  ASSERT_EQ(line.drives.size(), 2u);
  EXPECT_EQ(line.drives[0].letter, 'E');
  EXPECT_EQ(line.drives[0].directory, "/srv/bbs");
  EXPECT_EQ(line.drives[1].letter, 'F');
  EXPECT_EQ(line.drives[1].directory, "/mnt/files dir");
  EXPECT_EQ(line.session.screen.localDevice, "/dev/pts/4");
  EXPECT_TRUE(line.session.screen.dumpScreen);
}

TEST(CommandLine, NamesTheOptionThatIsWrong) {
  struct Case {
    const char* argument;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"--colour", "--colour"},
      {"--", "--"},
      {"--line=modem", "--line=modem"},
      {"--line=fd:x", "--line=fd:x"},
      {"--line=fd:-1", "--line=fd:-1"},
      {"--line=tcp:2323", "--line=tcp:2323"},
      {"--line=tcp:[]:23", "--line=tcp:[]:23"},
      {"--line=serial:", "--line=serial:"},
      {"--line", "--line"},
      {"--speed=fast", "--speed=fast"},
      {"--speed=-300", "--speed=-300"},
      {"--speed=99999999999", "--speed=99999999999"},
      {"--charset=latin1", "--charset=latin1"},
      {"--drive=/srv/bbs", "--drive=/srv/bbs"},
      {"--drive=EE:/x", "--drive=EE:/x"},
      {"--telnet=yes", "--telnet"},
      {"--local=", "--local"},
  };
  for (const Case& c : cases) {
    CommandLine line = Parse({c.argument, "node1"});
    EXPECT_NE(line.error.find(c.named), std::string::npos) << c.argument << " gave: " << line.error;
  }
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(Parse({"node1", "--version"}).command, Command::kVersion);
  EXPECT_EQ(Parse({"--version", "--help"}).command, Command::kHelp);
  EXPECT_EQ(Parse({"--help", "--version"}).command, Command::kHelp);
}

TEST(CommandLine, ReadsTheReportAndWatchCommands) {
  CommandLine report = Parse({"report", "--json", "node1"});
  ASSERT_EQ(report.error, "");
  EXPECT_EQ(report.command, Command::kReport);
  EXPECT_EQ(report.reportFormat, ReportFormat::kJson);
  EXPECT_EQ(report.dropArgument, "node1");
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"report", "node1"}, "report needs --json or --html"},
      {{"report", "--json", "--html", "n"}, "--json and --html cannot both be given"},
      {{"report", "--json"}, "report needs a drop path"},
      {{"--html", "report"}, "report needs a drop path"},
      {{"report", "--jsn", "n"},
       "unknown option --jsn; did you mean --json? (a report's formats are --json and --html)"},
      {{"report", "--html", "--jsn", "n"}, "unknown option --jsn; did you mean --json?"},
      {{"report", "--speed=fast"},
       "--speed=fast: the speed must be a whole number of bits per second"},
  };
  for (const Case& c : cases) {
    CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.command, Command::kReport);
  }

  CommandLine watch = Parse({"watch", "3", "--keys", "--watch-dir=/run/b"});
  ASSERT_EQ(watch.error, "");
  EXPECT_EQ(watch.command, Command::kWatch);
  EXPECT_EQ(watch.nodeToWatch, 3);
  EXPECT_TRUE(watch.watchKeys);
  EXPECT_EQ(watch.watchDir, "/run/b");
  EXPECT_FALSE(Parse({"watch"}).nodeToWatch.has_value());
  EXPECT_NE(Parse({"watch", "x"}).error, "");
  // A drop path that is only spelled like a command still works written as a path.
  EXPECT_EQ(Parse({"./report"}).command, Command::kSession);
}

// The tcp: form of --line: what reaches the resolver, and what is refused
// with a message that says what is wrong.

TEST(CommandLine, TcpLineTakesAHostAndAPortInRange) {
  struct Case {
    const char* value;
    const char* host;
    const char* port;
  };
  const std::vector<Case> cases = {
      {"tcp:127.0.0.1:1", "127.0.0.1", "1"},
      {"tcp:127.0.0.1:65535", "127.0.0.1", "65535"},
      {"tcp:localhost:02323", "localhost", "02323"},
      {"tcp:[::1]:2323", "::1", "2323"},
      {"tcp:[fe80::1%lo]:23", "fe80::1%lo", "23"},
      {"tcp:::1:2323", "::1", "2323"},
      {"tcp:bbs.example:telnet", "bbs.example", "telnet"},
      {"tcp:bbs.example:x11-6", "bbs.example", "x11-6"},
  };
  for (const Case& c : cases) {
    const std::string option = std::string("--line=") + c.value;
    CommandLine line = ParseCommandLine({option, "node1"});
    ASSERT_EQ(line.error, "") << c.value;
    EXPECT_EQ(line.session.line.kind, platform::LineKind::kTcp) << c.value;
    EXPECT_EQ(line.session.line.host, c.host) << c.value;
    EXPECT_EQ(line.session.line.port, c.port) << c.value;
  }
}

TEST(CommandLine, TcpLineRefusesAPortOutOfRangeAndSaysWhatIsWrong) {
  struct Case {
    const char* value;
    const char* says;
  };
  const std::vector<Case> cases = {
      // The resolver would take these modulo 65536.
      {"tcp:127.0.0.1:99999", "the port must be a number from 1 to 65535"},
      {"tcp:127.0.0.1:65536", "the port must be a number from 1 to 65535"},
      {"tcp:127.0.0.1:-1", "the port must be a number from 1 to 65535"},
      {"tcp:127.0.0.1: 99999", "the port must be a number from 1 to 65535"},
      {"tcp:127.0.0.1:+23", "the port must be a number from 1 to 65535"},
      {"tcp:127.0.0.1:0", "the port must be a number from 1 to 65535"},
      {"tcp:127.0.0.1:4294967319", "the port must be a number from 1 to 65535"},
      {"tcp:127.0.0.1:23x", "the port must be a number from 1 to 65535"},
      {"tcp:127.0.0.1:", "the port is missing"},
      {"tcp:[::1]:", "the port is missing"},
      {"tcp:[::1", "missing ']'"},
      {"tcp:[::1:2323", "missing ']'"},
      {"tcp:[::1]2323", "expected ':' and a port after ']'"},
      {"tcp:[::1]", "expected ':' and a port after ']'"},
      {"tcp:[]:23", "the host is empty"},
      {"tcp::23", "give a host and a port"},
      {"tcp:2323", "give a host and a port"},
  };
  for (const Case& c : cases) {
    const std::string option = std::string("--line=") + c.value;
    CommandLine line = ParseCommandLine({option, "node1"});
    EXPECT_EQ(line.error.rfind(option + ": ", 0), 0u) << c.value << " gave: " << line.error;
    EXPECT_NE(line.error.find(c.says), std::string::npos) << c.value << " gave: " << line.error;
  }
}

}  // namespace
