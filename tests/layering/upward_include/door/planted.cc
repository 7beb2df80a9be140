#include "door/door.h"
#include "reports/screens.h"
