#include "kit/door_session.h"

#include "door/door.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system_log.h"

std::optional<std::int32_t> SpeedOverride;
platform::ScreenOptions ScreenChoice;
platform::watch::Screen ShownScreen = platform::watch::Screen::kStartUp;
std::string WatchDirectory;
std::optional<int> WatchNode;

void ApplyDriveMappings(const DoorOptions& options) {
  platform::ClearDriveMappings();
  for (const DriveMapping& drive : options.drives) {
    platform::MapDrive(drive.letter, drive.directory);
  }
}

void TakeSessionOptions(const DoorOptions& options) {
  ApplyDriveMappings(options);
  SpeedOverride = options.speed;
  WatchDirectory = options.watchDir ? *options.watchDir : platform::DefaultWatchDirectory();
  WatchNode = options.node;
  if (options.node) platform::SetLogNode(*options.node);
  ScreenChoice = options.session.screen;
  platform::SetDumpPageOnExit(ScreenChoice.dumpScreen);
}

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
