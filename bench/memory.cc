// Private memory per node: sixteen doors at their first prompt on one
// machine, as a BBS with sixteen lines runs them, beside sixteen copies of
// the C baseline waiting in the same way; the build with the shared C++
// runtime beside a C++ program that loads that runtime and waits alike. What
// each holds of its own is Private_Clean + Private_Dirty from
// /proc/PID/smaps_rollup; the pages all sixteen share are not counted.

#include "bench/bench.h"

namespace bench {
namespace {

constexpr int kNodes = 16;

std::uint64_t PrivateKb(pid_t pid) {
  const std::string rollup = ReadProc(pid, "smaps_rollup");
  if (rollup.empty()) Die("no smaps_rollup");
  return Field(rollup, "Private_Clean:") + Field(rollup, "Private_Dirty:");
}

// The median of the sixteen, each at its prompt (or, for the baseline, in
// its wait).
std::uint64_t AmongSixteen(const std::string& program, const std::vector<std::string>& arguments,
                           const fs::path& node, bool waitsAtPrompt) {
  std::vector<Child> children;
  for (int i = 0; i < kNodes; ++i) {
    children.push_back(Spawn(program, arguments, node));
    if (waitsAtPrompt) {
      Reader reader(children.back());
      if (reader.NextPrompt() != kPressEnter) Die(program + " showed no first prompt");
    }
  }
  Sleep(0.5);
  std::vector<double> kb;
  for (const Child& child : children) kb.push_back(static_cast<double>(PrivateKb(child.pid)));
  for (Child& child : children) {
    HangUp(child);
    Reap(child);
  }
  return static_cast<std::uint64_t>(Median(kb));
}

}  // namespace

void MemoryAmongSixteen(const Settings& s, const fs::path& node) {
  WriteLog(node / "bbs" / "LASTCALL.BBS", 3);
  const std::string floor = std::to_string(AmongSixteen(s.baseline, {"idle"}, node, false));
  Row("private kB per headless door among 16",
      std::to_string(AmongSixteen(s.door, kDoorArguments, node, true)), floor, "at most 160");
  Row("private kB per door among 16, static build",
      s.staticDoor.empty() ? "not built (--static-door=PATH)"
                           : std::to_string(AmongSixteen(s.staticDoor, kDoorArguments, node, true)),
      floor, "at most 116");
  Row("private kB per door among 16, package build",
      s.packageDoor.empty()
          ? "not built (--package-door=PATH)"
          : std::to_string(AmongSixteen(s.packageDoor, kDoorArguments, node, true)),
      floor, "at most 160");
  // The package's build cannot go below what the shared C++ runtime alone
  // costs a process, so its floor is a C++ program that waits alike.
  const std::string sharedFloor =
      std::to_string(AmongSixteen(s.sharedRuntimeBaseline, {"idle"}, node, false));
  Row("private kB per C++ program among 16, shared", sharedFloor, floor,
      "floor of the shared runtime");
  Row("private kB per door among 16, shared runtime",
      s.sharedRuntimeDoor.empty()
          ? "not built (--shared-runtime-door=PATH)"
          : std::to_string(AmongSixteen(s.sharedRuntimeDoor, kDoorArguments, node, true)),
      sharedFloor + " (C++, shared)", "none; the floor beside it");
}

}  // namespace bench
