// Measures the built door from outside, as a BBS and its caller see it, and
// sets each figure beside the same figure for a plain C program measured in
// the same run, so a slow machine slows both columns alike.
//
//   brinvale_bench [--quick] [--door=PATH] [--baseline=PATH] [--kit-door=PATH]
//                  [--static-door=PATH] [--shared-runtime-door=PATH] [--package-door=PATH]
//                  [--span=SECONDS] [--node=DIR]
//                  [--only=idle,wait,latency,startup,writes,scale,report,memory,kit,display]
//
// Figures: idle cost at a prompt (CPU and wake-ups) headless, with a watch
// directory, with a watcher and in a local session, the status bar's lag,
// write calls to the sysop's terminal and to a watcher, poll calls per key,
// key latency,
// start-up, both screens on large caller logs with peak memory, the report's
// documents beside cat copying them and its peak memory, write calls per
// session, private memory per door among sixteen (the default build, a
// static one given with --static-door and one with the shared C++ runtime
// given with --shared-runtime-door), and the example door on the kit beside
// Brinvale. Nothing
// here is a pass or fail: the numbers are for a person. The local session and the system-call
// counts need tmux and strace; without them those rows say so. --node=DIR
// writes the node there and leaves it, the last caller log with it, for a
// profiler to run the door on.

#include "bench/bench.h"

namespace bench {
namespace {

Settings ParseArguments(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--quick") {
      s.idleSeconds = 3;
      s.startRuns = 4;
      s.scales = {1000, 100000};
    } else if (a.starts_with("--door=")) {
      s.door = std::string(a.substr(7));
    } else if (a.starts_with("--baseline=")) {
      s.baseline = std::string(a.substr(11));
    } else if (a.starts_with("--static-door=")) {
      s.staticDoor = std::string(a.substr(14));
    } else if (a.starts_with("--shared-runtime-door=")) {
      s.sharedRuntimeDoor = std::string(a.substr(22));
    } else if (a.starts_with("--package-door=")) {
      s.packageDoor = std::string(a.substr(15));
    } else if (a.starts_with("--kit-door=")) {
      s.kitDoor = std::string(a.substr(11));
    } else if (a.starts_with("--only=")) {
      s.only = "," + std::string(a.substr(7)) + ",";
    } else if (a.starts_with("--node=")) {
      s.work = std::string(a.substr(7));
    } else if (a.starts_with("--span=")) {
      s.idleSeconds = std::stod(std::string(a.substr(7)));
    } else {
      Die("usage: brinvale_bench [--quick] [--door=PATH] [--baseline=PATH] [--kit-door=PATH] "
          "[--static-door=PATH] [--shared-runtime-door=PATH] [--package-door=PATH]"
          " [--span=SECONDS] [--node=DIR] "
          "[--only=idle,wait,latency,startup,writes,scale,report,memory,kit,display]");
    }
  }
  s.door = fs::absolute(s.door).string();
  s.baseline = fs::absolute(s.baseline).string();
  s.kitDoor = fs::absolute(s.kitDoor).string();
  s.sharedRuntimeBaseline = fs::absolute(s.sharedRuntimeBaseline).string();
  if (!s.staticDoor.empty()) s.staticDoor = fs::absolute(s.staticDoor).string();
  if (!s.packageDoor.empty()) s.packageDoor = fs::absolute(s.packageDoor).string();
  if (!s.sharedRuntimeDoor.empty()) {
    s.sharedRuntimeDoor = fs::absolute(s.sharedRuntimeDoor).string();
  }
  return s;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  Settings s = ParseArguments(argc, argv);
  // A door that ends while we write to it must not end the benchmark.
  ::signal(SIGPIPE, SIG_IGN);
  std::string pattern = (fs::temp_directory_path() / "brinvale-bench-XXXXXX").string();
  if (s.work.empty() && ::mkdtemp(pattern.data()) == nullptr) Die("mkdtemp");
  const fs::path node = s.work.empty() ? fs::path(pattern) : fs::absolute(s.work);
  WriteNode(node);

  utsname system{};
  ::uname(&system);
  std::printf("door %s\nbaseline %s\nkit door %s\nmachine %s %s, %ld CPUs\n\n", s.door.c_str(),
              s.baseline.c_str(), s.kitDoor.c_str(), system.sysname, system.release,
              ::sysconf(_SC_NPROCESSORS_ONLN));
  Row("figure", "brinvale", "baseline", "goal");
  auto wanted = [&](const char* name) {
    return s.only.empty() || s.only.find("," + std::string(name) + ",") != std::string::npos;
  };
  if (wanted("idle")) IdleCost(s, node);
  if (wanted("wait")) {
    Wait(s, node);
    PollsPerKey(s, node);
  }
  if (wanted("latency")) KeyLatency(s, node);
  if (wanted("startup")) StartUp(s, node);
  if (wanted("writes")) Writes(s, node);
  if (wanted("scale")) Scale(s, node);
  if (wanted("report")) {
    ReportBesideCat(s, node);
    ReportScale(s, node);
  }
  if (wanted("memory")) MemoryAmongSixteen(s, node);
  if (wanted("kit")) KitDoorBeside(s, node);
  if (wanted("display")) LineSpeed(s, node);

  if (s.work.empty()) {
    std::error_code ignored;
    fs::remove_all(node, ignored);
  }
  return 0;
}
