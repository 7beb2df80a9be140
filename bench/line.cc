// The caller's line at its own speed: a large display file sent by a door on
// the kit, beside cat sending the same file into the same kind of reader.

#include "bench/bench.h"

namespace bench {
namespace {

constexpr std::string_view kFileStart = "[news begins]";
constexpr std::string_view kFileEnd = "[news ends]";
constexpr std::size_t kFileBytes = 1 << 20;

// ANSI art as sysops draw it: short coloured runs, box drawing, now and then
// a clear screen, lines of 80 columns, up to 1 MiB.
std::string DisplayFile() {
  std::string art = "\x1B[0m" + std::string(kFileStart) + "\r\n";
  static constexpr const char* kColours[] = {"\x1B[1;31m", "\x1B[0;32m",    "\x1B[1;33;44m",
                                             "\x1B[0;36m", "\x1B[1;37;41m", "\x1B[0;35m"};
  const std::string tail = "\x1B[0m" + std::string(kFileEnd) + "\r\n";
  for (std::size_t line = 0; art.size() + tail.size() + 200 < kFileBytes; ++line) {
    if (line % 500 == 499) art += "\x1B[2J";
    for (int run = 0; run < 6; ++run) {
      art += kColours[(line + static_cast<std::size_t>(run)) % 6];
      art += std::string(11, static_cast<char>('A' + (line + static_cast<std::size_t>(run)) % 26));
      art += "\xDA\xC4";
    }
    art += "\r\n";
  }
  return art + tail;
}

// From the file's first bytes to its last at the reader, as the median of
// `runs` starts of `program`.
double FileSpanMs(const std::string& program, const std::vector<std::string>& arguments,
                  const fs::path& node, int runs) {
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    Child child = Spawn(program, arguments, node);
    Reader reader(child);
    if (!reader.Until(kFileStart)) Die(program + " sent no file");
    const auto start = Clock::now();
    if (!reader.Until(kFileEnd)) Die(program + " did not send the whole file");
    ms.push_back(MsSince(start));
    Reap(child);
  }
  return Median(ms);
}

}  // namespace

void LineSpeed(const Settings& s, const fs::path& node) {
  WriteLog(node / "bbs" / "LASTCALL.BBS", 3);
  const std::string art = DisplayFile();
  const fs::path file = node / "NEWS.ANS";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(art.data(), static_cast<std::streamsize>(art.size()));
    if (!out) Die("cannot write " + file.string());
  }
  const int runs = s.startRuns < 10 ? 3 : 7;
  const double door = FileSpanMs(s.kitDoor, kDoorArguments, node, runs);
  const double floor = FileSpanMs("/bin/cat", {file.string()}, node, runs);
  Row("display file 1 MiB to a socket: ms", Fixed(door, 2) + " kit door", Fixed(floor, 2) + " cat",
      "within 3x cat: " + Fixed(door / floor, 1) + "x");
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace bench
