#pragma once

// The two screens the caller is shown, callers then statistics, once the
// session's start-up checks have passed; ends the process.
[[noreturn]] void ShowTwoScreens();
