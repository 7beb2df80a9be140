// The floor of a door linked with the shared C++ runtime: the C baseline's
// idle wait, in a C++ program that loads libstdc++, libm and libgcc_s as such
// a door does, and so holds its own copy of their relocated pages.
//
//   idle            waits for the caller, waking once a second

#include <poll.h>
#include <unistd.h>

#include <string>
#include <string_view>

int main(int argc, char** argv) {
  // A string from the library's own code, so the link cannot drop it.
  const std::string mode = argc == 2 ? std::string(argv[1]) : std::string();
  if (mode != std::string_view("idle")) return 64;
  pollfd in = {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    if (::poll(&in, 1, 1000) > 0) {
      char buffer[256];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
    }
  }
}
