#include "door/door.h"
#include <unistd.h>
