#pragma once

#include <optional>
#include <string>
#include <vector>

#include "watch/watch_client.h"
#include "watch/watch_protocol.h"
#include "watch/watch_server.h"

struct CommandLine;

// Which screen the report run is showing, for the sysop's list of nodes.
extern platform::watch::Screen ShownScreen;
// Where and as which node a session publishes its page; no directory, no
// publishing.
extern std::string WatchDirectory;
extern std::optional<int> WatchNode;

// Publishes the session's page for watchers once the caller is known.
void PublishSession();
// Who is on line and how the session stands, from the door's state.
platform::WatchSummary SessionSummary();

// The list of running nodes as brinvale watch prints it.
std::string NodeListText(const std::vector<platform::RunningNode>& nodes);

// brinvale watch [N]: lists the running nodes or attaches to one; returns
// the exit code.
int RunWatch(const CommandLine& line);
