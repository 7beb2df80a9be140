#pragma once

#include <string>
#include <vector>

#include "watch/watch_client.h"

struct CommandLine;

// The list of running nodes as brinvale watch prints it.
std::string NodeListText(const std::vector<watch::RunningNode>& nodes);

// brinvale watch [N]: lists the running nodes or attaches to one; returns
// the exit code.
int RunWatch(const CommandLine& line);
