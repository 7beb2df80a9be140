#pragma once

#include <string>

namespace platform {

// How the caller reaches the door. Port and speed still come from the drop
// file; this says only which file descriptors, socket or device carry them.
enum class LineKind { kStdio, kDescriptor, kTcp, kSerial };
// kAuto: the door asks the caller's terminal which of the two it shows.
enum class Charset { kCp437, kUtf8, kAuto };

// What an inherited descriptor is, for the rules that choose the line.
enum class DescriptorKind { kClosed, kTerminal, kSocket, kPipe, kOther };

struct LineOptions {
  LineKind kind = LineKind::kStdio;
  int descriptor = -1;  // kDescriptor
  std::string host;     // kTcp: a name or an address, IPv6 without brackets
  std::string port;     // kTcp: a number or a service name
  std::string device;   // kSerial
  bool telnet = false;
  Charset charset = Charset::kCp437;
};

struct ScreenOptions {
  std::string localDevice;  // --local=DEVICE; empty: the session decides
  bool dumpScreen = false;  // write the final page to standard error
};

// Where the sysop's notes are kept besides the screen.
struct LogOptions {
  bool off = false;  // --log=none: neither the system log nor a file
  std::string file;  // --log=FILE: also appended here, each line timestamped
};

struct SessionOptions {
  LineOptions line;
  ScreenOptions screen;
  LogOptions log;
};

}  // namespace platform
