#include "platform/seam/seam.h"
#include <unistd.h>
