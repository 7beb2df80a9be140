#pragma once

// The program from its entry: start-up, checks and the report run. Does not
// return: every path ends the process.
[[noreturn]] void RunBrinvale(int argc, const char* const* argv);

// The drop path that the first argument names, before the configuration is
// known (a bare backslash or an empty switch form stays for the caller to
// replace by the BBS path).
void TakeDropPath(const char* argument);

// Turns the thirteen configured colour numbers into their code characters.
void BuildColourCodes();

[[noreturn]] void RunReports();
