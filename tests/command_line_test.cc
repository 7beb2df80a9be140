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
  EXPECT_EQ(kVersionText, "Brinvale 1.10");
}

TEST(CommandLine, ReadsTheReportAndWatchCommands) {
  CommandLine report = Parse({"report", "--json", "node1"});
  ASSERT_EQ(report.error, "");
  EXPECT_EQ(report.command, Command::kReport);
  EXPECT_EQ(report.reportFormat, ReportFormat::kJson);
  EXPECT_EQ(report.dropArgument, "node1");
  EXPECT_NE(Parse({"report", "node1"}).error, "");
  EXPECT_NE(Parse({"report", "--json", "--html", "n"}).error, "");

  CommandLine watch = Parse({"watch", "3", "--keys", "--watch-dir=/run/b"});
  ASSERT_EQ(watch.error, "");
  EXPECT_EQ(watch.command, Command::kWatch);
  EXPECT_EQ(watch.watchNode, 3);
  EXPECT_TRUE(watch.watchKeys);
  EXPECT_EQ(watch.watchDir, "/run/b");
  EXPECT_FALSE(Parse({"watch"}).watchNode.has_value());
  EXPECT_NE(Parse({"watch", "x"}).error, "");
  // A drop path that is only spelled like a command still works written as a path.
  EXPECT_EQ(Parse({"./report"}).command, Command::kSession);
}

}  // namespace
