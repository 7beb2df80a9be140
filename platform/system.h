#pragma once

namespace platform {

// Puts the real world behind the seam for a run of the program: the caller on
// standard input and output, the monotonic clock, no sysop keyboard yet, and
// the local page shown on standard error when the process ends.
void StartSystemSession();

}  // namespace platform
