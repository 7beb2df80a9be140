/*
 * Carries out the watch command in one of two ways. Without a node number it asks for the running
 * nodes in the watch directory and prints them as a table; with one it attaches to that node's
 * socket and afterwards says how the visit ended. Results go to standard output with code 0,
 * failures to standard error with code 1.
 */
#include "program/watch_command.h"

#include <cstdio>
#include <string>

#include "codec/escape.h"
#include "codepage/cp437.h"
#include "door/door.h"
#include "platform/process/environment.h"
#include "program/command_line.h"
#include "watch/watch_client.h"
#include "watch/watch_server.h"

namespace {

constexpr int kAnswerMs = 3000;

// The sign is taken off first because integer division would lose it: -30 / 60 is 0, yet the
// result must read "-0:30". Widening to 64 bits lets even the lowest 32-bit value be negated.
std::string MinutesSeconds(std::int32_t seconds) {
  std::string sign = seconds < 0 ? "-" : "";
  std::int64_t magnitude = seconds < 0 ? -std::int64_t{seconds} : seconds;
  return sign + std::to_string(magnitude / 60) + ":" +
         TwoDigits(static_cast<std::int32_t>(magnitude % 60));
}

std::string Speed(std::int32_t speed) {
  return speed == 0 ? "Local" : std::to_string(speed);
}

std::string DirectoryOf(const CommandLine& line) {
  return line.watchDir ? *line.watchDir : platform::DefaultWatchDirectory();
}

}  // namespace

std::string NodeListText(const std::vector<watch::RunningNode>& nodes) {
  std::string text;
  // A row has to fit in 159 bytes, newline included; snprintf cuts a longer one.
  char row[160];
  std::snprintf(row, sizeof row, "%4s  %-35s  %6s  %9s  %6s  %s\n", "Node", "Caller", "Speed",
                "Time left", "Idle", "Screen");
  text += row;
  for (const watch::RunningNode& node : nodes) {
    // A node that gave no status still gets a row, with its problem in place of the caller.
    if (!node.status) {
      std::snprintf(row, sizeof row, "%4d  (%s)\n", node.node,
                    codec::EscapeControls(node.problem).c_str());
    } else {
      const watch::Status& s = *node.status;
      std::string name = codepage::Cp437ToUtf8(s.userName);
      // Padded by characters, not bytes: a code page 437 name may hold accents.
      std::size_t shown = 0;
      // Counts the bytes that do not continue a UTF-8 character: "René" is five bytes but counts
      // as 4, so 31 blanks follow.
      for (char c : name) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      // The test also keeps the unsigned subtraction from wrapping when a name has more than 35
      // characters.
      if (shown < 35) name.append(35 - shown, ' ');
      std::snprintf(row, sizeof row, "%4d  %s  %6s  %9s  %6s  %s\n", node.node, name.c_str(),
                    Speed(s.speed).c_str(), MinutesSeconds(s.secondsLeft).c_str(),
                    MinutesSeconds(s.idleSeconds).c_str(), s.screen.c_str());
    }
    text += row;
  }
  return text;
}

int RunWatch(const CommandLine& line) {
  const std::string directory = DirectoryOf(line);
  if (!line.nodeToWatch) {
    platform::Result<std::vector<watch::RunningNode>> listed =
        watch::ListRunningNodes(directory, kAnswerMs);
    if (!listed) {
      std::fprintf(stderr, "brinvale watch: %s\n", codec::EscapeControls(listed.Why()).c_str());
      return 1;
    }
    const std::vector<watch::RunningNode>& nodes = *listed;
    // An empty list is a normal answer with code 0, unlike a listing that failed.
    if (nodes.empty()) {
      std::printf("No node is running in %s.\n", codec::EscapeControls(directory).c_str());
      return 0;
    }
    std::fputs(NodeListText(nodes).c_str(), stdout);
    return 0;
  }
  const int node = *line.nodeToWatch;
  watch::AttachOutcome outcome =
      watch::AttachToDoor(watch::NodeSocketPath(directory, node), line.watchKeys);
  // Detached, ended and lost all count as a normal end; only a failed attach reaches the message
  // below.
  switch (outcome.how) {
    case watch::AttachOutcome::kDetached:
      std::printf("Detached from node %d.\n", node);
      return 0;
    case watch::AttachOutcome::kEnded:
      std::printf("Node %d has ended.\n", node);
      return 0;
    case watch::AttachOutcome::kLost:
      std::printf("Node %d went away.\n", node);
      return 0;
    case watch::AttachOutcome::kFailed:
      break;
  }
  std::fprintf(stderr, "brinvale watch %d: %s\n", node,
               codec::EscapeControls(outcome.message).c_str());
  return 1;
}
