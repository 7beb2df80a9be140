#pragma once

struct CommandLine;

// Where a run of the program finds the world. main runs it in the real one;
// a test or a fuzzer that put fakes behind the platform seam runs it on them,
// so that its line, clock, terminal and end of process stay its own and the
// session is published only where its command line says.
enum class World { kReal, kFakes };

// A session as the command line asks for it: drive mappings, a speed that
// replaces the drop file's, the sysop's screen, then the start-up, its checks
// and the two screens. Does not return: every path ends the process. The drop
// path is the first argument after the options, as the BBS passes it.
[[noreturn]] void RunSession(const CommandLine& line, World world);

// The drop path that the first argument names, before the configuration is
// known (a bare backslash or an empty switch form stays for the caller to
// replace by the BBS path).
void TakeDropPath(const char* argument);
