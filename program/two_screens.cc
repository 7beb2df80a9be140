#include "settings/program.h"
#include "program/report_command.h"
#include "program/session.h"
#include "program/watch_command.h"
#include "door/door.h"
#include "platform/platform.h"
#include "reports/screens.h"

void RunReports() {
  if (ReportMode != ReportFormat::kNone) BeginReport();
  DoorClearScreen();
  CallerNumber = 1;
  PageLines = 1;
  NewUserCount = 0;
  int error = LastCallLog.Open(CallerLogPath());
  if (error != 0) platform::RunError(error);
  DoorClearScreen();
  ShownScreen = platform::watch::Screen::kCallers;
  ShowCallers();
  ShownScreen = platform::watch::Screen::kStatistics;
  ShowStatistics();
  CloseDoor();
}
