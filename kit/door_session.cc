#include "kit/door_session.h"

#include "door/door.h"
#include "kit/sysop_notes.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"

namespace {

// Which screen the door shows, as it named it.
std::string shown_screen(watch::kStartUpScreen);
// Where the session is published and as which node, for the nodes' messages.
std::string published_directory;
std::optional<int> published_node;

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
  summary.screen = shown_screen;
  return summary;
}

std::string ShownScreenName() {
  return shown_screen;
}

void NameShownScreen(std::string_view name) {
  shown_screen = name;
}

void PublishSession(const DoorChoices& choices) {
  if (choices.WatchDirectory.empty()) return;
  // The node a door chose for itself is the one its log lines name.
  if (auto node =
          watch::StartWatchServer(choices.WatchDirectory, choices.WatchNode, &SessionSummary)) {
    platform::SetLogNode(*node);
    published_directory = choices.WatchDirectory;
    published_node = node;
  }
}

const std::string& PublishedDirectory() {
  return published_directory;
}

std::optional<int> PublishedNode() {
  return published_node;
}

void SetPublishedPlace(const std::string& directory, std::optional<int> node) {
  published_directory = directory;
  published_node = node;
}
