#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/seam/seam.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

std::string MakeScratchDirectory() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = base / ("brinvale-fuzz-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(path, error)) return path.string() + "/";
  }
  std::fputs("cannot make a scratch directory\n", stderr);
  std::abort();
}

// Removed with what it holds at the normal end of the run.
struct Scratch {
  std::string path = MakeScratchDirectory();
  ~Scratch() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

}  // namespace

const std::string& ScratchDirectory() {
  static const Scratch scratch;
  return scratch.path;
}

std::string WriteScratchFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  std::string path = ScratchDirectory() + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) {
    std::fputs("cannot write a scratch file\n", stderr);
    std::abort();
  }
  return path;
}

void TrapProcessEnd() {
  platform::SetExitHandler([](int code) {
    std::fprintf(stderr, "the process was ended with code %d\n", code);
    std::abort();
  });
}

std::vector<std::string_view> WordsOf(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    words.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace fuzz
