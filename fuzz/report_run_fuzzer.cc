// The whole program in this process, from start-up to the end of the second
// screen, on a configuration, an exit-information file and a caller log made
// of the input: every text the screens draw from those files goes through the
// door's output and the colour-code writers. The caller answers every prompt
// at once, and time moves only as the waits ask.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "program/entry.h"
#include "reports/screens.h"
#include "settings/config.h"

namespace {

// A caller who has always just pressed Enter and never hangs up.
class EagerCaller final : public platform::Line {
 public:
  bool Initialise(int) override { return true; }
  std::string DriverInfo(int) override { return "fuzz line"; }
  void Transmit(int, std::uint8_t) override { ++sent; }
  std::uint8_t Receive(int) override { return '\r'; }
  platform::PortStatus Status(int) override { return {true, true}; }
  void FlushOutput(int) override {}
  void Deinitialise(int) override {}
  void Drain() override {}
  std::size_t sent = 0;
};

class StillClock final : public platform::Clock {
 public:
  std::int32_t Seconds() override { return static_cast<std::int32_t>(milliseconds / 1000); }
  void Delay(int ms) override { milliseconds += ms; }
  void WaitForInput(std::span<platform::WaitDescriptor>, int seconds, std::int64_t) override {
    milliseconds += 1000 * seconds;
  }
  std::int64_t milliseconds = 0;
};

// The fuzzer's own world: its line and clock already stand behind the seam,
// no screen is shown and nothing is published.
class FuzzSystem final : public platform::System {
 public:
  void StartSession(const platform::SessionOptions&) override {}
  bool StartLocalScreen(bool, const platform::ScreenOptions&) override { return true; }
  std::string DefaultWatchDirectory() override { return {}; }
};

struct Ended {
  int code;
};

const char* const kDropFile =
    "Fuzz BBS\r\nSYS\r\nOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\nHere\r\n1\r\n"
    "100\r\n60\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::uint8_t> config =
      input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 80));
  std::vector<std::uint8_t> exitInfo =
      input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 2500));
  std::vector<std::uint8_t> log = input.ConsumeRemainingBytes<std::uint8_t>();

  // The caller log is always the scratch directory's, by way of a drive
  // letter; a configuration too short to name it looks in the current one.
  constexpr std::size_t kBbsPath = 51;
  const std::string bbsPath = "F:\\";
  if (config.size() > kBbsPath + bbsPath.size()) {
    config[kBbsPath] = static_cast<std::uint8_t>(bbsPath.size());
    for (std::size_t i = 0; i < bbsPath.size(); ++i) {
      config[kBbsPath + 1 + i] = static_cast<std::uint8_t>(bbsPath[i]);
    }
  } else if (config.size() > kBbsPath) {
    config[kBbsPath] = 0;
  }
  fuzz::WriteScratchFile("BRINVALE.CFG", config.data(), config.size());
  fuzz::WriteScratchFile("EXITINFO.BBS", exitInfo.data(), exitInfo.size());
  fuzz::WriteScratchFile("LASTCALL.BBS", log.data(), log.size());
  fuzz::WriteScratchFile("DORINFO1.DEF", reinterpret_cast<const std::uint8_t*>(kDropFile),
                         std::char_traits<char>::length(kDropFile));

  EagerCaller line;
  StillClock clock;
  FuzzSystem system;
  platform::UseSystem(&system);
  platform::UseLine(&line);
  platform::UseClock(&clock);
  platform::ResetPage();
  platform::SetExitHandler([](int code) { throw Ended{code}; });
  const std::filesystem::path started = std::filesystem::current_path();
  std::filesystem::current_path(fuzz::ScratchDirectory());

  int code = -1;
  try {
    const std::string drive = "--drive=F:" + fuzz::ScratchDirectory();
    RunCommandLine({drive, fuzz::ScratchDirectory()});
  } catch (const Ended& ended) {
    code = ended.code;
  }

  std::filesystem::current_path(started);
  LastCallLog.Close();
  platform::UseLine(nullptr);
  platform::UseClock(nullptr);
  platform::UseSystem(nullptr);
  // Every file is there and readable: the run ends normally, whatever they hold.
  if (code != 0) {
    std::fprintf(stderr, "the run ended with code %d; the sysop's screen:\n%s\n", code,
                 platform::Page().Dump().c_str());
    __builtin_trap();
  }
  return 0;
}
