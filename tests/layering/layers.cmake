set(LAYERS door reports)
set(REACHES_door)
set(REACHES_reports door)
