// The built report under a limit on its address space, as `prlimit --as`
// sets one: a long log takes no more memory than a short one, and running
// out of memory anywhere ends as the run-time error 203, never as an abort.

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

TEST(ReportMemory, EveryFailureToAllocateIsRunTimeError203) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve far more address space than any limit";
  Node node;
  node.calls = NumberedCalls(40);
  node.Write();
  const std::string output = node.dir.PathOf("report.out");
  // The least address space in which the program starts at all: below it the
  // loader, not the program, gives up.
  rlim_t least = 2 * kMiB;
  while (least < 64 * kMiB && RunLimited(node, {"--version"}, least, output).exitCode != 0) {
    least += 64 * 1024;
  }
  ASSERT_LT(least, 64 * kMiB) << "the program never started";
  // From there up to where the report has room, every allocation in turn is
  // the one that fails.
  int stopped = 0;
  for (rlim_t limit = least; limit < least + 4 * kMiB; limit += 16 * 1024) {
    SCOPED_TRACE(limit);
    for (const std::string format : {"--json", "--html"}) {
      Limited run = RunLimited(node, {"report", format, "node1"}, limit, output);
      ASSERT_EQ(run.signal, 0) << "ended by a signal: " << run.standardError;
      if (run.exitCode == 0) continue;
      ASSERT_EQ(run.exitCode, 203) << run.standardError;
      ++stopped;
      EXPECT_NE(run.standardError.find("Runtime error 203: Heap overflow error\n"),
                std::string::npos)
          << run.standardError;
    }
  }
  EXPECT_GT(stopped, 0) << "no limit made an allocation fail";
}

}  // namespace
