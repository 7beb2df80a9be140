#include "door/door.h"
