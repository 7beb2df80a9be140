#include "door/door.h"
#include <unistd.h>
#include <cstdlib>
