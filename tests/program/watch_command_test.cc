/*
 * Checks both ends of the watch command: how arguments become a node number, a directory and a key
 * switch, and how running nodes become the printed table. The first test runs ParseCommandLine
 * over a table of argument lists. The second builds nodes through Running and compares the whole
 * text of NodeListText.
 */
#include "program/watch_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "program/command_line.h"

namespace {

TEST(WatchCommand, ReadsTheNodeAndTheWatchDirectory) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<int> watchNode;
    std::optional<int> node;
    std::optional<std::string> directory;
    bool keys;
    bool error;
  };
  // 0 and 256 lie just outside the accepted node numbers, while 255 is still taken. A bare "watch"
  // is valid and leaves the node unset.
  const std::vector<Case> cases = {
      {{"watch"}, std::nullopt, std::nullopt, std::nullopt, false, false},
      {{"watch", "12", "--keys", "--watch-dir=/run/b"}, 12, std::nullopt, "/run/b", true, false},
      {{"watch", "0"}, std::nullopt, std::nullopt, std::nullopt, false, true},
      {{"watch", "256"}, std::nullopt, std::nullopt, std::nullopt, false, true},
      {{"node1", "--node=3", "--watch-dir=/tmp/w"}, std::nullopt, 3, "/tmp/w", false, false},
      {{"node1", "--node=255"}, std::nullopt, 255, std::nullopt, false, false},
      {{"node1", "--node=0"}, std::nullopt, std::nullopt, std::nullopt, false, true},
      {{"node1", "--node=x"}, std::nullopt, std::nullopt, std::nullopt, false, true},
      {{"node1", "--node"}, std::nullopt, std::nullopt, std::nullopt, false, true},
      {{"node1", "--watch-dir="}, std::nullopt, std::nullopt, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    CommandLine line = ParseCommandLine(c.arguments);
    SCOPED_TRACE(std::string(c.arguments.back()));
    EXPECT_EQ(!line.error.empty(), c.error) << line.error;
    // For a refused line only the error text is checked; the other values in those rows are never
    // compared.
    if (c.error) continue;
    EXPECT_EQ(line.watchNode, c.watchNode);
    EXPECT_EQ(line.node, c.node);
    EXPECT_EQ(line.watchDir, c.directory);
    EXPECT_EQ(line.watchKeys, c.keys);
  }
  EXPECT_NE(UsageText().find("--node=N"), std::string::npos);
}

watch::RunningNode Running(int node, std::string name, std::int32_t speed, std::int32_t left,
                           std::int32_t idle, watch::Screen screen) {
  watch::Status status;
  status.node = static_cast<std::uint8_t>(node);
  status.userName = std::move(name);
  status.speed = speed;
  status.secondsLeft = left;
  status.idleSeconds = idle;
  status.screen = screen;
  return watch::RunningNode{node, "", status, ""};
}

TEST(WatchCommand, ListsEachNodeOnALineOfFixedColumns) {
  using watch::Screen;
  // Speed 0 is listed as Local, 61 seconds as 1:01, and -5 keeps its sign although the minutes are
  // zero. A node without a status shows its note instead of the columns.
  std::vector<watch::RunningNode> nodes = {
      Running(1, "John Doe", 38400, 3599, 0, Screen::kCallers),
      Running(2, codepage::Cp437("José Núñez"), 0, 61, 125, Screen::kStatistics),
      Running(12, "Ann", 2400, -5, 16, Screen::kStartUp),
      watch::RunningNode{3, "", std::nullopt, "not answering"},
  };
  // The caller column is 35 characters wide: 8 for John Doe and 27 spaces. José Núñez is 10
  // characters but 13 bytes in UTF-8, so its 25 spaces show that padding counts characters.
  const std::string pad27(27, ' ');
  EXPECT_EQ(NodeListText(nodes),
            "Node  Caller                                Speed  Time left    Idle  Screen\n"
            "   1  John Doe" +
                pad27 +
                "   38400      59:59    0:00  callers\n"
                "   2  José Núñez" +
                std::string(25, ' ') +
                "   Local       1:01    2:05  statistics\n"
                "  12  Ann" +
                std::string(32, ' ') +
                "    2400      -0:05    0:16  start-up\n"
                "   3  (not answering)\n");
}

}  // namespace
