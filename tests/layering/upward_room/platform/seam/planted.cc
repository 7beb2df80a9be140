#include "platform/seam/seam.h"
#include "platform/line/fd_line.h"
