// The tcp: form of --line: what reaches the resolver, and what is refused
// with a message that says what is wrong.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/command_line.h"

namespace {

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
