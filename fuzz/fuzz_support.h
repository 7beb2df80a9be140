#pragma once

// What every fuzz target shares: a scratch directory of its own for the files
// the readers open, and an end of the process that counts as a finding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A fresh directory under the system's temporary directory, made at the
// first call and removed when the process ends. Its name ends in '/'.
const std::string& ScratchDirectory();

// Writes the bytes as a file of the scratch directory; returns its full name.
std::string WriteScratchFile(std::string_view name, const std::uint8_t* data, std::size_t size);

// The parsers under test must never stop the process on their own: a
// run-time error stop or any other end aborts, so the fuzzer reports it.
void TrapProcessEnd();

// The input as a command line: its words are the runs between NUL bytes.
std::vector<std::string_view> WordsOf(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
