#pragma once

#include <string>

#include "platform/base/result.h"
#include "platform/seam/session_options.h"

namespace platform {

// The descriptors that carry the caller, as the line options name them.
struct Transport {
  int read = -1;
  int write = -1;
  std::string name;           // "stdio", "fd 5", "tcp 127.0.0.1:2323", "serial /dev/ttyS0"
  bool modemCarrier = false;  // a serial device
};

// Whether an inherited descriptor can carry a caller: open, handed over (not
// one the door opened itself), open for reading and writing, and neither a
// regular file nor a directory; the failure says which it is not.
Result<void> DescriptorCanCarryACaller(int descriptor);

// Opens the line; a failure names what could not be opened and why.
Result<Transport> OpenTransport(const LineOptions& options);

}  // namespace platform
