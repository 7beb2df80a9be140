#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/door_options.h"
#include "platform/session_options.h"
#include "watch/watch_protocol.h"
#include "watch/watch_server.h"

// How a session started from the command line stands, for every door.

// Replaces the drop file's speed when set (--speed).
extern std::optional<std::int32_t> SpeedOverride;
// Where the sysop's screen goes, from the command line.
extern platform::ScreenOptions ScreenChoice;
// Which screen the door is showing, for the sysop's list of nodes.
extern platform::watch::Screen ShownScreen;
// Where and as which node a session publishes its page; no directory, no
// publishing.
extern std::string WatchDirectory;
extern std::optional<int> WatchNode;

// Puts the command line's drive letters in place (a later one for the same
// letter wins), for any command that reads the BBS's files.
void ApplyDriveMappings(const DoorOptions& options);
// Takes the drive letters, the speed, the watching and the screen from the
// options, before the drop file is read.
void TakeSessionOptions(const DoorOptions& options);

// Publishes the session's page for watchers once the caller is known.
void PublishSession();
// Who is on line and how the session stands, from the door's state.
platform::WatchSummary SessionSummary();
