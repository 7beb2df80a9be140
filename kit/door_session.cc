#include "kit/door_session.h"

#include "door/door.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"

namespace {

// The choices of the session being published; the summary hook takes no
// argument.
const DoorChoices* published = nullptr;

}  // namespace

void ApplyDriveMappings(const DoorOptions& options) {
  platform::ClearDriveMappings();
  for (const DriveMapping& drive : options.drives) {
    platform::MapDrive(drive.letter, drive.directory);
  }
}

void TakeSessionOptions(const DoorOptions& options, const std::string& defaultWatchDirectory,
                        DoorChoices& choices) {
  ApplyDriveMappings(options);
  choices.SpeedOverride = options.speed;
  choices.WatchDirectory = options.watchDir ? *options.watchDir : defaultWatchDirectory;
  choices.WatchNode = options.node;
  if (options.node) platform::SetLogNode(*options.node);
  choices.Screen = options.session.screen;
  platform::SetDumpPageOnExit(choices.Screen.dumpScreen);
}

watch::WatchSummary SessionSummary() {
  watch::WatchSummary summary;
  summary.userName = DoorState.UserName.str();
  summary.speed = DoorState.BaudRate;
  // Asked while the door sleeps at a prompt: the figures of this moment.
  summary.secondsLeft = SecondsLeftNow();
  summary.idleSeconds = IdleSecondsNow();
  if (published) summary.screen = published->ShownScreen;
  return summary;
}

void PublishSession(const DoorChoices& choices) {
  if (choices.WatchDirectory.empty()) return;
  published = &choices;
  // The node a door chose for itself is the one its log lines name.
  if (auto node =
          watch::StartWatchServer(choices.WatchDirectory, choices.WatchNode, &SessionSummary)) {
    platform::SetLogNode(*node);
  }
}
