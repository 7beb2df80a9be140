/*
 * Resets the shared counters, opens the caller log, then draws callers before statistics and
 * closes the door.
 */
#include "program/two_screens.h"

#include "door/door.h"
#include "platform/seam/seam.h"
#include "program/report_command.h"
#include "program/session_choices.h"
#include "reports/screens.h"

void RunReports() {
  // A JSON report ends inside BeginReport; an HTML one returns and draws the screens below.
  if (Choices.ReportMode != ReportFormat::kNone) BeginReport();
  DoorClearScreen();
  CallerNumber = 1;
  PageLines = 1;
  NewUserCount = 0;
  int error = LastCallLog.Open(CallerLogPath());
  if (error != 0) platform::RunError(error);
  DoorClearScreen();
  Choices.ShownScreen = watch::Screen::kCallers;
  ShowCallers();
  Choices.ShownScreen = watch::Screen::kStatistics;
  ShowStatistics();
  CloseDoor();
}
