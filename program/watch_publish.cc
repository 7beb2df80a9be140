#include "door/door.h"
#include "program/watch_command.h"

platform::watch::Screen ShownScreen = platform::watch::Screen::kStartUp;
std::string WatchDirectory;
std::optional<int> WatchNode;

platform::WatchSummary SessionSummary() {
  platform::WatchSummary summary;
  summary.userName = DoorState.UserName.str();
  summary.speed = DoorState.BaudRate;
  summary.secondsLeft = DoorState.SecondsLeft;
  summary.idleSeconds = DoorState.IdleSeconds;
  summary.screen = ShownScreen;
  return summary;
}

void PublishSession() {
  if (WatchDirectory.empty()) return;
  // The node a door chose for itself is the one its log lines name.
  if (auto node = platform::StartWatchServer(WatchDirectory, WatchNode, &SessionSummary)) {
    platform::SetLogNode(*node);
  }
}
