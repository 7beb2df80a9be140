// Any argument list (the input split at zero bytes) through brinvale-config,
// run in a scratch directory that holds a whole BRINVALE.CFG. Names with a
// directory in them (but for BBS paths), and preview (which runs the door),
// are left out, so nothing outside the scratch directory is ever read,
// written or run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "codepage/ascii.h"
#include "fuzz/fuzz_support.h"
#include "tools/config_tool.h"

namespace {

namespace fs = std::filesystem;

// A whole record: the colours, Y, speeds 2400 to 28800, a title and bbs\.
std::string StandardRecord() {
  std::string record(67, '\0');
  for (std::size_t k = 0; k < 13; ++k) record[2 * k] = static_cast<char>(k + 1);
  record[26] = 'Y';
  record[27] = '\x80';
  record[28] = '\x70';
  record[29] = '\x60';
  record[30] = '\x09';
  record.replace(31, 6, "\x05Today");
  record.replace(51, 5,
                 "\x04"
                 "bbs\\");
  return record;
}

const std::string kRecord = StandardRecord();

// Empties the scratch directory and puts the standard record back.
void ResetScratch() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fuzz::ScratchDirectory(), error)) {
    fs::remove_all(entry.path(), error);
  }
  fuzz::WriteScratchFile("BRINVALE.CFG", reinterpret_cast<const std::uint8_t*>(kRecord.data()),
                         kRecord.size());
}

// What the scratch directory holds: each name with its bytes.
std::vector<std::pair<std::string, std::string>> Contents() {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fuzz::ScratchDirectory(), error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return files;
}

bool NamesADirectory(std::string_view word) {
  return word.find('/') != std::string_view::npos || word.find('\\') != std::string_view::npos;
}

// A BBS path ends in a backslash, so its words must keep theirs. Taken as a
// file name instead, such a word starts with a directory ("--bbs-path=" or
// "BbsPath=") that nothing here ever makes, so it cannot lead elsewhere.
bool IsBbsPath(std::string_view word) {
  if (word.starts_with("--bbs-path=")) return true;
  constexpr std::string_view kField = "bbspath=";
  return codepage::AsciiLower(word.substr(0, kField.size())) == kField;
}

// A byte a terminal would act on, other than the end of a line.
bool HoldsControl(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> arguments = fuzz::WordsOf(data, size);
  for (std::string_view word : arguments) {
    if (word == "preview" || (NamesADirectory(word) && !IsBbsPath(word))) return -1;
  }

  ResetScratch();
  const auto before = Contents();
  std::string out, err;
  // In the scratch directory only while the tool runs: the fuzzer's own
  // corpus and findings are named from where it was started.
  const fs::path started = fs::current_path();
  fs::current_path(fuzz::ScratchDirectory());
  const int code = RunConfigTool(arguments, out, err);
  fs::current_path(started);
  if (code != kToolOk && code != kToolUsageError && code != kToolFileError) __builtin_trap();
  // Whatever was typed, nothing of it may act on the terminal.
  if (HoldsControl(out) || HoldsControl(err)) __builtin_trap();
  // A complaint about the arguments changes nothing.
  if (code == kToolUsageError && Contents() != before) __builtin_trap();
  if (code != kToolOk && err.empty()) __builtin_trap();
  return 0;
}
