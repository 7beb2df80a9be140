// The files a BBS leaves for the door, made by the fixture writers the tests
// use, so the benchmark's node is laid out as theirs is.

#include "bench/bench.h"
#include "tests/support/fixtures.h"

namespace bench {
namespace {

// Creates missing parent folders first, since opening an ofstream does not, and replaces the
// contents of an existing file.
void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Die("cannot write " + path.string());
}

// Every field follows from n and hidden alone, so equal arguments give equal records. For n = 8
// the speed is kSpeeds[3], 14400, and calls is 1 + 1 = 2.
fixture::Call NumberedCall(std::size_t n, bool hidden) {
  static constexpr std::uint16_t kSpeeds[] = {0, 2400, 9600, 14400, 28800};
  fixture::Call call;
  call.name = "Caller " + std::to_string(n);
  call.handle = "Handle " + std::to_string(n);
  call.city = "City " + std::to_string(n % 1000);
  call.speed = kSpeeds[n % 5];
  call.calls = static_cast<std::int32_t>(1 + n % 7);
  call.flags = hidden ? 1 : 0;
  return call;
}

}  // namespace

// Replaces the log with records numbered from 1; zero records leave an empty file.
void WriteLog(const fs::path& path, std::size_t records, bool hidden) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk;
  for (std::size_t n = 1; n <= records; ++n) {
    chunk += fixture::LastCallBytes(NumberedCall(n, hidden));
    // Writing once the chunk passes 1 MiB bounds memory on long logs. The test for the last record
    // flushes the remainder: a log of 3 short records is written only by it.
    if (chunk.size() > (1u << 20) || n == records) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  if (!out) Die("cannot write " + path.string());
}

// Writes no caller log: IdleCost, Wait and PollsPerKey each call WriteLog under bbs before
// starting the door.
void WriteNode(const fs::path& dir) {
  fixture::Config config;
  config.colours = {1, 9, 14, 15, 10, 11, 12, 13, 6, 5, 4, 2, 3};
  config.showHandles = 'N';
  config.highest = 28800;
  config.lowest = 2400;
  config.title = "Bench";
  config.bbsPath = "bbs\\";
  WriteFile(dir / "BRINVALE.CFG", fixture::ConfigBytes(config));
  WriteFile(dir / "node1" / "DORINFO1.DEF",
            fixture::DropFile({"Bench BBS", "SYS", "OP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN",
                               "DOE", "Springfield", "1", "100", "60"}));
  WriteFile(dir / "node1" / "exitinfo.bbs",
            fixture::ExitInfoBytes({"John Doe", "Springfield", "Johnny", 7}));
}

}  // namespace bench
