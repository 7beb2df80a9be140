#pragma once

#include "kit/door_session.h"
#include "program/command_line.h"

// What this run of the program was asked for: the values that are neither
// the door's record nor the configuration. Those every door has come from the
// kit; the command line sets them at the start of a session or a report.
struct SessionChoices : DoorChoices {
  // kNone in a session; `brinvale report` writes a document instead.
  ReportFormat ReportMode = ReportFormat::kNone;
};

extern SessionChoices Choices;
