#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/door_session.h"
#include "watch/watch_client.h"
#include "watch/watch_protocol.h"
#include "watch/watch_server.h"

struct CommandLine;

// The list of running nodes as brinvale watch prints it.
std::string NodeListText(const std::vector<platform::RunningNode>& nodes);

// brinvale watch [N]: lists the running nodes or attaches to one; returns
// the exit code.
int RunWatch(const CommandLine& line);
