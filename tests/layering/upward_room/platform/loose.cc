#include "platform/seam/seam.h"
