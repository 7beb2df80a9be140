#pragma once

// A door's first wait for a key, on fakes, with what a drop file reader put
// in the session record: the fuzz targets of the readers go on through it, so
// that whatever time left a file gives is seen by the key loop's guards too.

namespace fuzz {

// Opens the door with the session record's port, speed, names, time left and
// emulation, and runs the key loop once. The caller types a key during the
// first wait, which lasts a second. A time left of 0 or less must end the call
// on the time limit at once, and a time left of more than a second must give
// the key back; anything else is a finding and stops the run.
void RunFirstWait();

}  // namespace fuzz
