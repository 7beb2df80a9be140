// The room uses its own headers and those of the door layer below it.
#include "door/door.h"
#include "door/drop_files/drop_fields.h"
