/*
 * Checks how CallerLog turns a LASTCALL.BBS file into records, how LastCallView reads one record's
 * fields in place, and how times of day become minutes. The log tests write a file of numbered
 * calls, so that a record lost, repeated or out of order shows in its call count, and then pass
 * through it with Open and repeated Next. File sizes are set from kRecordsPerBlock, which puts
 * records and cut-off tails on both sides of a block's end. The remaining tests need no file: they
 * build a record's bytes in memory or hand times over as text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "reports/caller_log.h"
#include "reports/screens.h"
#include "tests/fakes.h"
#include "tests/fixtures.h"

namespace {

using fixture::Call;

// A call that tells its place in the log by its call count and its name.
Call Numbered(std::size_t index) {
  // The fields change with different periods, so that neighbouring records differ. Call 6 has
  // handle "H6", a city of six letters, speed 42, no log-on time, log-off "11:16" and flags 0. Odd
  // calls have no handle, multiples of 3 no log-on time, and multiples of 5 have flags 1.
  const auto n = static_cast<std::int32_t>(index);
  return {.name = "Caller " + std::to_string(n),
          .handle = n % 2 ? "" : "H" + std::to_string(n),
          .city = std::string(static_cast<std::size_t>(n % 26), 'c'),
          .speed = static_cast<std::uint16_t>(n * 7),
          .calls = n,
          .logOn = n % 3 ? "10:00" : "",
          .logOff = "11:" + std::to_string(10 + n % 50),
          .flags = static_cast<std::uint8_t>(n % 5 == 0)};
}

// Each check lets the next one run after a failure, so one bad record shows all the fields that
// differ.
void ExpectView(const LastCallView& view, const Call& call) {
  EXPECT_EQ(view.Name(), call.name);
  EXPECT_EQ(view.Handle(), call.handle);
  EXPECT_EQ(view.City(), call.city);
  EXPECT_EQ(view.Speed(), call.speed);
  EXPECT_EQ(view.CallCount(), call.calls);
  EXPECT_EQ(view.LogOnTime(), call.logOn);
  EXPECT_EQ(view.LogOffTime(), call.logOff);
  EXPECT_EQ(view.CallFlags(), call.flags);
}

// Each test gets a fixture of its own, and with it its own TempDir.
class CallerLogBlocks : public ::testing::Test {
 protected:
  fixture::TempDir dir;

  // A log of `count` numbered calls and `extra` bytes of one more.
  std::string WriteLog(std::size_t count, std::size_t extra = 0) {
    // Truncating lets a test write the log again for each case without leftovers of a longer one.
    // The stream closes when the function returns, so all bytes are in the file before a caller
    // opens it.
    std::ofstream out(dir.PathOf("LASTCALL.BBS"), std::ios::binary | std::ios::trunc);
    for (std::size_t i = 1; i <= count; ++i) out << fixture::LastCallBytes(Numbered(i));
    // With extra at 0 this adds nothing; below a whole record's size it leaves a cut-off record at
    // the end.
    out << fixture::LastCallBytes(Numbered(count + 1)).substr(0, extra);
    return dir.DosPathOf("lastcall.bbs");
  }
};

TEST_F(CallerLogBlocks, EveryRecordComesOnceAndInOrderWhereverTheBlocksEnd) {
  constexpr std::size_t kBlock = CallerLog::kRecordsPerBlock;
  struct Case {
    std::size_t count;
    std::size_t extra;
  };
  // The sizes fall just before, on and just after a block's end. After a count that fills its
  // blocks exactly, the end shows only when the next read brings nothing. The extra bytes stand
  // for a record half written: alone in a new block, in the same block as whole records, or alone
  // in the file. They must never come out as a record.
  const std::vector<Case> cases = {
      {kBlock - 1, 0},
      {kBlock, 0},
      {kBlock + 1, 0},
      {2 * kBlock, 0},
      {2 * kBlock + 3, 0},
      {kBlock, 1},
      {kBlock, kLastCallRecordSize - 1},
      {kBlock - 1, 117},
      {0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " records and " + std::to_string(c.extra) + " bytes");
    const std::string path = WriteLog(c.count, c.extra);
    CallerLog log;
    ASSERT_EQ(log.Open(path), 0);
    std::size_t read = 0;
    LastCallView view;
    while (log.Next(view)) {
      ++read;
      // A record's call count is its place in the log, counted from 1. Stopping at the first wrong
      // one keeps a single lost record from failing every later one too.
      if (view.CallCount() != static_cast<std::int32_t>(read)) {
        ADD_FAILURE() << "record " << read << " came as " << view.CallCount();
        break;
      }
      // All fields are compared only where a block can go wrong: the first and last record of the
      // log, the last of a block (remainder 0) and the first of the next (remainder 1).
      if (read == 1 || read == c.count || read % kBlock == 0 || read % kBlock == 1) {
        SCOPED_TRACE(read);
        ExpectView(view, Numbered(read));
      }
    }
    EXPECT_EQ(read, c.count);
    EXPECT_FALSE(log.Next(view)) << "the end stays the end";
  }
}

// The two logs each keep their own place in the same file, so they can be read in step and
// compared record by record.
TEST_F(CallerLogBlocks, BothWaysOfReadingGiveTheSameRecords) {
  const std::string path = WriteLog(CallerLog::kRecordsPerBlock + 10);
  CallerLog byView;
  CallerLog byRecord;
  ASSERT_EQ(byView.Open(path), 0);
  ASSERT_EQ(byRecord.Open(path), 0);
  LastCallView view;
  LastCallRecord record;
  std::size_t count = 0;
  while (byView.Next(view)) {
    ++count;
    ASSERT_TRUE(byRecord.Next(record)) << count;
    EXPECT_EQ(record.Name, view.Name());
    EXPECT_EQ(record.Handle, view.Handle());
    EXPECT_EQ(record.City, view.City());
    EXPECT_EQ(record.Speed, view.Speed());
    EXPECT_EQ(record.CallCount, view.CallCount());
    EXPECT_EQ(record.LogOnTime, view.LogOnTime());
    EXPECT_EQ(record.LogOffTime, view.LogOffTime());
    EXPECT_EQ(record.CallFlags, view.CallFlags());
  }
  EXPECT_FALSE(byRecord.Next(record));
  // Without this count the test would also pass if both logs stopped early at the same record.
  EXPECT_EQ(count, CallerLog::kRecordsPerBlock + 10);
}

TEST_F(CallerLogBlocks, RecordsTheBbsAppendsAfterTheEndWaitForTheNextPass) {
  const std::string path = WriteLog(3);
  CallerLog log;
  ASSERT_EQ(log.Open(path), 0);
  LastCallView view;
  int count = 0;
  while (log.Next(view)) ++count;
  ASSERT_EQ(count, 3);
  {
    // The log is still open here, as it may be when the BBS adds a call during a pass.
    std::ofstream out(dir.PathOf("LASTCALL.BBS"), std::ios::binary | std::ios::app);
    out << fixture::LastCallBytes(Numbered(4));
  }
  // The end once reached is kept, although the file now holds a fourth record.
  EXPECT_FALSE(log.Next(view));
  // Opening a log that is already open starts a new pass at the first record.
  ASSERT_EQ(log.Open(path), 0);
  count = 0;
  while (log.Next(view)) ++count;
  EXPECT_EQ(count, 4);
  // The Next that found the end left the view on the last record read.
  EXPECT_EQ(view.CallCount(), 4);
}

// Two records are read before the move, so the new log must take over the place within the block
// as well as the file.
TEST_F(CallerLogBlocks, AMovedLogGoesOnWhereItStood) {
  const std::string path = WriteLog(5);
  CallerLog first;
  ASSERT_EQ(first.Open(path), 0);
  LastCallView view;
  ASSERT_TRUE(first.Next(view));
  ASSERT_TRUE(first.Next(view));
  CallerLog second(std::move(first));
  // What is left behind is a closed log: reading it is the run-time error stop
  // of a read on a file not open, never a read of a block it no longer has.
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move)
  // Throwing from the handler turns the end of the process into an exception that the test can
  // catch.
  platform::SetExitHandler([](int code) { throw ProcessEnded{code}; });
  try {
    first.Next(view);  // NOLINT(bugprone-use-after-move)
    ADD_FAILURE() << "the process did not end";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, platform::kReadPastEnd);
  }
  // The handler is global, so it is taken out again before other tests run.
  platform::SetExitHandler(nullptr);
  std::vector<std::int32_t> rest;
  while (second.Next(view)) rest.push_back(view.CallCount());
  EXPECT_EQ(rest, (std::vector<std::int32_t>{3, 4, 5}));
}

TEST(LastCallView, ReadsNothingBeforeARecordIsGiven) {
  LastCallView view;
  EXPECT_EQ(view.Name(), "");
  EXPECT_EQ(view.LogOffTime(), "");
  EXPECT_EQ(view.Speed(), 0);
  EXPECT_EQ(view.CallCount(), 0);
  EXPECT_EQ(view.CallFlags(), 0);
}

TEST(LastCallView, BoundsEveryTextByTheEndOfTheRecord) {
  // Every length byte at its largest: each text runs to the record's end.
  std::string record = fixture::LastCallBytes({.flags = 0x42});
  for (std::size_t offset :
       {fixture::lastcall::kName, fixture::lastcall::kHandle, fixture::lastcall::kCity,
        fixture::lastcall::kLogOn, fixture::lastcall::kLogOff}) {
    fixture::PutU8(record, offset, 255);
  }
  std::vector<std::uint8_t> bytes = fixture::Bytes(record);
  // The view reads the vector's bytes in place, so the vector must outlive it. The span has a
  // fixed length, which the vector's size must match exactly.
  LastCallView view(std::span<const std::uint8_t, kLastCallRecordSize>(bytes.data(), bytes.size()));
  // Each size is what lies between the text's length byte and the end of the record. Name and
  // handle differ by 36, the room of a name: its length byte and 35 characters.
  EXPECT_EQ(view.Name().size(), 116u);
  EXPECT_EQ(view.Handle().size(), 80u);
  EXPECT_EQ(view.City().size(), 44u);
  EXPECT_EQ(view.LogOnTime().size(), 12u);
  EXPECT_EQ(view.LogOffTime(), record.substr(fixture::lastcall::kLogOff + 1));
  // The text runs over its own field into the flags, the record's last byte.
  EXPECT_EQ(view.LogOffTime().back(), '\x42');
}

// One record takes the longer call and then the shorter, so a field that was only partly
// overwritten would show letters of the first.
TEST(LastCallView, DecodingIntoAUsedRecordLeavesNothingOfTheOldOne) {
  LastCallRecord record;
  const Call longer{.name = std::string(35, 'N'),
                    .handle = std::string(35, 'H'),
                    .city = std::string(25, 'C'),
                    .calls = 9,
                    .logOn = "12:34",
                    .logOff = "23:45",
                    .flags = 3};
  const Call shorter{.name = "Al", .calls = 1, .logOn = "", .logOff = "1"};
  for (const Call& call : {longer, shorter}) {
    std::vector<std::uint8_t> bytes = fixture::Bytes(fixture::LastCallBytes(call));
    LastCallView(std::span<const std::uint8_t, kLastCallRecordSize>(bytes.data(), bytes.size()))
        .DecodeInto(record);
  }
  EXPECT_EQ(record.Name, "Al");
  EXPECT_EQ(record.Handle, "");
  EXPECT_EQ(record.City, "");
  EXPECT_EQ(record.CallCount, 1);
  EXPECT_EQ(record.LogOnTime, "");
  EXPECT_EQ(record.LogOffTime, "1");
  EXPECT_EQ(record.CallFlags, 0);
}

// Times as damaged logs hold them: the third character goes, the rest is read
// as a whole number or counts as 0.
TEST(MinutesOfDay, ReadsOddTimesAsTheGeneralNumberRuleSays) {
  struct Case {
    std::string time;
    std::int32_t minutes;
  };
  // What is left is split as hours times 100 plus minutes: "12:3" gives 123, which is 1 hour 23,
  // or 83. The sign goes with both parts, so -130 is -60 - 30. "1:2" loses its 2 and "123:45" its
  // 3, and the colon that stays makes both unreadable. Leading blanks are skipped, however many.
  const std::vector<Case> cases = {
      {"09:30", 570},
      {"12345", 765},  // the third character goes whatever it is
      {"12:3", 83},
      {"1:2", 0},
      {"12:", 12},  // "12" is 0 hours and 12 minutes
      {"12", 12},
      {"", 0},
      {" 9:30", 570},
      {"+1:30", 90},
      {"-1:30", -90},
      {"$1:A0", 4 * 60 + 16},  // hexadecimal 1A0 is 416
      {"10:3x", 0},
      {"123:45", 0},
      {"12:3456789", 1234567 * 60 + 89},
      {"12:345678901", 0},  // out of the 32-bit range
      {std::string(40, ' ') + "5", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinutesOfDay(c.time), c.minutes) << '"' << c.time << '"';
  }
}

// Log-off less log-on is 2576980414, which wraps to -1717986882. Being negative, it counts as a
// call past midnight and gets a day's 1440 minutes added.
TEST(CallLength, WrapsTimesTooFarApartForThirtyTwoBits) {
  // -$7FFFFFFF and $7FFFFFFF minutes of day: 1288490207 either side of 0.
  EXPECT_EQ(CallLength("-$:7FFFFFFF", "$7:FFFFFFF"),
            static_cast<std::int32_t>(2576980414LL - 4294967296LL + 24 * 60));
  // The other way round, -2576980414 wraps to 1717986882, which is positive, so no day is added.
  EXPECT_EQ(CallLength("$7:FFFFFFF", "-$:7FFFFFFF"),
            static_cast<std::int32_t>(4294967296LL - 2576980414LL));
}

}  // namespace
