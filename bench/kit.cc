// The example door on the kit, beside Brinvale.

#include "bench/bench.h"

namespace bench {

// --- The example door on the kit, beside Brinvale ----------------------------

// Both doors on the same node and drop file, the caller on the same kind of
// line, so what differs is the door on top of the kit's layers. Each waits
// at its first prompt: Brinvale's first page, the kit door's question.
void KitDoorBeside(const Settings& s, const fs::path& node) {
  WriteLog(node / "bbs" / "LASTCALL.BBS", 3);
  auto atPrompt = [&](const std::string& program, std::string_view prompt, Wire wire) {
    Child door = Spawn(program, kDoorArguments, node, wire);
    Reader reader(door);
    if (!reader.Until(prompt)) Die(program + " showed no prompt");
    const std::size_t bytes = reader.total();
    return std::pair<Child, std::size_t>(std::move(door), bytes);
  };
  auto [kit, kitBytes] = atPrompt(s.kitDoor, kKitQuestion, Wire::kSocket);
  auto [door, doorBytes] = atPrompt(s.door, kPressEnter, Wire::kSocket);
  Sleep(0.3);
  // Over the same span, side by side, so a busy moment weighs on both.
  std::uint64_t kitCpu = CpuNs(kit.pid), doorCpu = CpuNs(door.pid);
  std::uint64_t kitWakes = Wakeups(kit.pid), doorWakes = Wakeups(door.pid);
  auto start = Clock::now();
  Sleep(s.idleSeconds);
  const double seconds = MsSince(start) / 1000.0;
  auto perMinute = [&](std::uint64_t ns) {
    return Fixed(static_cast<double>(ns) / 1e6 / seconds * 60.0);
  };
  auto perSecond = [&](std::uint64_t n) { return Fixed(static_cast<double>(n) / seconds); };
  Row("", "kit door", "brinvale", "");
  Row("kit door, idle at its prompt: CPU ms per minute", perMinute(CpuNs(kit.pid) - kitCpu),
      perMinute(CpuNs(door.pid) - doorCpu), "no more than brinvale");
  Row("kit door, idle at its prompt: wake-ups per second", perSecond(Wakeups(kit.pid) - kitWakes),
      perSecond(Wakeups(door.pid) - doorWakes), "at most 0.10 headless");
  HangUp(kit);
  Reap(kit);
  HangUp(door);
  Reap(door);

  // On pipes, where the kernel counts the write calls; at the prompt all
  // that comes before it has been sent.
  auto perWrite = [&](const std::string& program, std::string_view prompt) {
    auto [piped, bytes] = atPrompt(program, prompt, Wire::kPipes);
    const std::uint64_t writes = WriteCalls(piped.pid);
    HangUp(piped);
    Reap(piped);
    const double each = writes ? static_cast<double>(bytes) / static_cast<double>(writes) : 0;
    return Fixed(each, 0) + " (" + std::to_string(writes) + " for " + std::to_string(bytes) + " B)";
  };
  Row("kit door, to its first prompt on pipes: B per write", perWrite(s.kitDoor, kKitQuestion),
      perWrite(s.door, kPressEnter), "one write per prompt");
}

}  // namespace bench
