// The built report, and a session, under a limit on its address space, as
// `prlimit --as` sets one: a long log takes no more memory than a short one,
// and running out of memory anywhere ends as the run-time error 203, said
// once, never as an abort.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/sanitizers.h"

namespace {

struct Limited {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string standardError;
};

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs brinvale in the node's directory with at most `bytes` of address
// space, standard output into a file of the node.
Limited RunLimited(const Node& node, std::vector<std::string> arguments, rlim_t bytes,
                   const std::string& output) {
  program_run::Launch launch;
  launch.program = BRINVALE_BINARY;
  launch.arguments = std::move(arguments);
  launch.directory = node.dir.path();
  launch.line = program_run::Line::kNone;
  launch.outputFile = output;
  launch.prepareChild = [bytes] {
    rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  };
  program_run::Outcome run = program_run::Run(launch);
  Limited result;
  if (!run.setupError.empty() || run.exitCode == program_run::kNotPrepared) return result;
  result.exitCode = run.exitCode;
  result.signal = run.signal;
  result.standardError = std::move(run.localScreen);
  return result;
}

constexpr rlim_t kMiB = 1024 * 1024;

TEST(ReportMemory, ALogLargerThanItsAddressSpaceIsReportedWhole) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve far more address space than any limit";
  Node node;
  // 250 000 records, 30 MB of log: a report that held its calls would need
  // about a third of a gigabyte.
  const std::string record = fixture::LastCallBytes(NumberedCall(1));
  node.calls.clear();
  node.Write();
  {
    std::ofstream log(node.dir.PathOf("bbs/LASTCALL.BBS"), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 250000; ++i)
      log.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
  for (const std::string format : {"--json", "--html"}) {
    SCOPED_TRACE(format);
    const std::string output = node.dir.PathOf("report.out");
    Limited run = RunLimited(node, {"report", format, "node1"}, 32 * kMiB, output);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.signal, 0);
    const std::string document = ReadFile(output);
    EXPECT_TRUE(document.ends_with(format == "--json" ? "}\n" : "</html>\n"));
    // The last screen, or the figures after the list, came out too.
    EXPECT_NE(document.find(format == "--json" ? "\"number\": 250000," : "Baud Rates:"),
              std::string::npos);
  }
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// From the least address space in which the program runs at all, where its
// very first allocation fails, up to where it has room: whichever allocation
// fails, a report and a session both end as run-time error 203 and say so
// once on standard error.
TEST(ReportMemory, EveryFailureToAllocateIsRunTimeError203SaidOnce) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve far more address space than any limit";
  Node node;
  node.calls = NumberedCalls(40);
  node.Write();
  const std::string output = node.dir.PathOf("report.out");
  // Below this the program never runs: the loader cannot map the C library
  // and says so itself (exit 127), or, in a static build, which has no
  // loader, the C library's own start is killed before main.
  constexpr int kLoaderFailed = 127;
  const auto neverRuns = [&](rlim_t limit) {
    const Limited run = RunLimited(node, {"--version"}, limit, output);
    return run.exitCode == kLoaderFailed || run.signal != 0;
  };
  rlim_t least = 2 * kMiB;
  while (least < 64 * kMiB && neverRuns(least)) least += 16 * 1024;
  ASSERT_LT(least, 64 * kMiB) << "the program never started";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // Ends the sweep after this many whole runs in a row; 0: never.
    int enoughFinished;
  };
  // The session's caller is /dev/null: it hangs up at the first prompt, after
  // the second every remote line opens with, so its sweep ends once it has
  // room to run whole.
  const std::vector<Case> cases = {
      {"report --json", {"report", "--json", "node1"}, 0},
      {"report --html", {"report", "--html", "node1"}, 0},
      {"a session",
       {"--speed=2400", "--log=none", "--watch-dir=" + node.dir.PathOf("w"), "node1"},
       3},
  };
  const std::string note = "Runtime error 203: Heap overflow error\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int stopped = 0;
    int finished = 0;
    int finishedInARow = 0;
    for (rlim_t limit = least; limit < least + 4 * kMiB; limit += 16 * 1024) {
      SCOPED_TRACE(limit);
      Limited run = RunLimited(node, c.arguments, limit, output);
      ASSERT_EQ(run.signal, 0) << "ended by a signal: " << run.standardError;
      if (run.exitCode == 0) {
        ++finished;
        if (++finishedInARow == c.enoughFinished) break;
        continue;
      }
      finishedInARow = 0;
      ASSERT_EQ(run.exitCode, 203) << run.standardError;
      ++stopped;
      EXPECT_EQ(Occurrences(run.standardError, note), 1u) << run.standardError;
    }
    EXPECT_GT(stopped, 0) << "no limit made an allocation fail";
    EXPECT_GT(finished, 0) << "no limit left room enough";
  }
}

}  // namespace
