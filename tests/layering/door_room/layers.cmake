set(LAYERS door door/drop_files)
set(REACHES_door)
set(REACHES_door/drop_files door)
