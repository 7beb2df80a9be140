#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/door_options.h"
#include "platform/seam/session_options.h"
#include "watch/watch_protocol.h"
#include "watch/watch_server.h"

// How a session started from the command line stands, for every door.

// What the command line chose for the session: the values that are neither
// the door's record nor its own settings. The options set them before the
// drop file is read.
struct DoorChoices {
  // Replaces the drop file's speed when set (--speed).
  std::optional<std::int32_t> SpeedOverride;
  // Where the sysop's screen goes.
  platform::ScreenOptions Screen;
  // Where and as which node the session publishes its page; no directory, no
  // publishing.
  std::string WatchDirectory;
  std::optional<int> WatchNode;
};

// Puts the command line's drive letters in place (a later one for the same
// letter wins), for any command that reads the BBS's files.
void ApplyDriveMappings(const DoorOptions& options);
// Takes the drive letters, the speed, the watching and the screen from the
// options, before the drop file is read. Without --watch-dir the session is
// published in defaultWatchDirectory, and nowhere when that is empty.
void TakeSessionOptions(const DoorOptions& options, const std::string& defaultWatchDirectory,
                        DoorChoices& choices);

// Publishes the session's page for watchers once the caller is known, and
// names the node it took in the log lines.
void PublishSession(const DoorChoices& choices);
// The watch directory the session was published in and the node it took;
// empty and none when it runs unwatched.
const std::string& PublishedDirectory();
std::optional<int> PublishedNode();
// For tests: as if the session had been published there as that node
// (an empty directory: unwatched).
void SetPublishedPlace(const std::string& directory, std::optional<int> node);
// Who is on line and how the session stands, from the door's state and the
// screen it last named (NameShownScreen).
watch::WatchSummary SessionSummary();
// The screen the door last named, to name it again after a screen of the
// kit's own.
std::string ShownScreenName();
