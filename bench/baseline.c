/* The floor each figure of the benchmark is held against: what a plain C
 * program costs for the same job on the same machine.
 *
 *   files NAME...   opens and reads each file in turn, then sends one byte
 *   echo            answers every byte from the caller with one byte
 *   idle            waits for the caller, waking once a second
 */
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

static int ReadWhole(const char* name) {
  char buffer[65536];
  int descriptor = open(name, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  while (read(descriptor, buffer, sizeof buffer) > 0) {
  }
  close(descriptor);
  return 0;
}

static int Files(int count, char** names) {
  for (int i = 0; i < count; ++i) {
    if (ReadWhole(names[i]) != 0) return 2;
  }
  return write(STDOUT_FILENO, "x", 1) == 1 ? 0 : 3;
}

static int Echo(void) {
  char buffer[256];
  for (;;) {
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) return 0;
    if (write(STDOUT_FILENO, "x", 1) != 1) return 0;
  }
}

static int Idle(void) {
  struct pollfd in = {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    if (poll(&in, 1, 1000) > 0) {
      char buffer[256];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
    }
  }
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "files") == 0) return Files(argc - 2, argv + 2);
  if (argc == 2 && strcmp(argv[1], "echo") == 0) return Echo();
  if (argc == 2 && strcmp(argv[1], "idle") == 0) return Idle();
  return 64;
}
