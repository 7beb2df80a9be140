#include "program/watch_command.h"
#include "door/door.h"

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
  platform::StartWatchServer(WatchDirectory, WatchNode, &SessionSummary);
}
