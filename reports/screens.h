#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reports/call_figures.h"
#include "reports/caller_log.h"

// The two report screens and what the first leaves for the second: the
// callers screen in callers_screen.cc, the statistics in statistics_screen.cc.

extern CallerLog LastCallLog;  // opened by the two-screen run, read by ShowCallers
extern std::int32_t PageLines;
extern std::int32_t CallerNumber;
extern std::int32_t NewUserCount;
extern std::string TitleLine;

// The prompts that end a page of the screens, written at the cursor.
inline constexpr std::string_view kPausePrompt = "PAUSE";
inline constexpr std::string_view kContinuePrompt = "Press Enter to Continue";

void ShowCallers();
// The right-hand part of the frame's top line, 34 columns wide.
std::string BuildTitleLine();
void DrawHeader();
void ShowStatistics();

// A count with zeros in front: 000, 007, 012, 0123.
std::string CountText(std::int32_t count);
