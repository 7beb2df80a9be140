// The rest of door/ sits below its drop file readers and may not use them.
#include "door/drop_files/door_sys.h"
