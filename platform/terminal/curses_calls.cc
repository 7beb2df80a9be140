// The table of ncurses calls, filled from the library loaded at the first
// local screen, or from the library linked in by a static build.
#define BRINVALE_CURSES_TABLE
#include "platform/terminal/curses_calls.h"

#include <dlfcn.h>
#include <term.h>

namespace platform::curses {

#define BRINVALE_CURSES_POINTER(name) decltype(&::name) name = nullptr;
BRINVALE_CURSES_FUNCTIONS(BRINVALE_CURSES_POINTER)
BRINVALE_CURSES_VARIABLES(BRINVALE_CURSES_POINTER)
#undef BRINVALE_CURSES_POINTER
int (*setupterm)(const char*, int, int*) = nullptr;
char* (*tigetstr)(const char*) = nullptr;
int (*del_curterm)(struct ::term*) = nullptr;
struct ::term** cur_term = nullptr;

}  // namespace platform::curses

namespace platform {

Result<void> LoadCurses() {
  static bool loaded = false;
  if (loaded) return {};
#ifdef BRINVALE_CURSES_LINKED
#define BRINVALE_CURSES_TAKE(name) curses::name = &::name;
  BRINVALE_CURSES_FUNCTIONS(BRINVALE_CURSES_TAKE)
  BRINVALE_CURSES_VARIABLES(BRINVALE_CURSES_TAKE)
  BRINVALE_TERMINFO_CALLS(BRINVALE_CURSES_TAKE)
#undef BRINVALE_CURSES_TAKE
#else
  // Kept loaded to the end: the restore on a fatal signal may still call it.
  void* library = ::dlopen(BRINVALE_NCURSESW_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    return Failure{std::string("cannot load " BRINVALE_NCURSESW_LIBRARY) + (why ? ": " : "") +
                   (why ? why : "")};
  }
  std::string missing;
#define BRINVALE_CURSES_FIND(name)                                                  \
  curses::name = reinterpret_cast<decltype(curses::name)>(::dlsym(library, #name)); \
  if (!curses::name) missing += " " #name;
  BRINVALE_CURSES_FUNCTIONS(BRINVALE_CURSES_FIND)
  BRINVALE_CURSES_VARIABLES(BRINVALE_CURSES_FIND)
  BRINVALE_TERMINFO_CALLS(BRINVALE_CURSES_FIND)
#undef BRINVALE_CURSES_FIND
  if (!missing.empty()) {
    return Failure{"the library " BRINVALE_NCURSESW_LIBRARY " lacks" + missing};
  }
#endif
  loaded = true;
  return {};
}

}  // namespace platform
