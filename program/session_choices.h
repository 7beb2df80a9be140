#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/session_options.h"
#include "program/command_line.h"
#include "watch/watch_protocol.h"

// What this run of the program was asked for and which screen it is on: the
// values that are neither the door's record nor the configuration. The
// command line sets them at the start of a session or a report.
struct SessionChoices {
  // kNone in a session; `brinvale report` writes a document instead.
  ReportFormat ReportMode = ReportFormat::kNone;
  // Replaces the drop file's speed when set (--speed).
  std::optional<std::int32_t> SpeedOverride;
  // Where the sysop's screen goes.
  platform::ScreenOptions Screen;
  // Which screen the two-screen run is showing, for the sysop's list of nodes.
  platform::watch::Screen ShownScreen = platform::watch::Screen::kStartUp;
  // Where and as which node the session publishes its page; no directory, no
  // publishing.
  std::string WatchDirectory;
  std::optional<int> WatchNode;
};

extern SessionChoices Choices;
