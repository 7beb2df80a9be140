#include "program/watch_publish.h"

#include "door/door.h"
#include "platform/system_log.h"
#include "program/session_choices.h"

platform::WatchSummary SessionSummary() {
  platform::WatchSummary summary;
  summary.userName = DoorState.UserName.str();
  summary.speed = DoorState.BaudRate;
  summary.secondsLeft = DoorState.SecondsLeft;
  summary.idleSeconds = DoorState.IdleSeconds;
  summary.screen = Choices.ShownScreen;
  return summary;
}

void PublishSession() {
  if (Choices.WatchDirectory.empty()) return;
  // The node a door chose for itself is the one its log lines name.
  if (auto node =
          platform::StartWatchServer(Choices.WatchDirectory, Choices.WatchNode, &SessionSummary)) {
    platform::SetLogNode(*node);
  }
}
