/*
 * Holds the readers of the caller log and of the exit-information file to exact bytes. Test
 * records are built from plain Call and Caller values, at times damaged or cut short, then decoded
 * and compared with the values they came from. The decoders are tried on single records first,
 * then CallerLog on real files in a temporary directory, by copied record and by view. In most log
 * tests the call count equals the record's place in the file, so a lost, repeated or misplaced
 * record shows up as a wrong number. Fatal read errors are observed through an exit handler that
 * throws ProcessEnded, which brings control back to the test.
 */
#include "reports/caller_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

using fixture::Call;
using fixture::Caller;

LastCallRecord DecodeCall(const std::string& record) {
  std::vector<std::uint8_t> bytes = fixture::Bytes(record);
  EXPECT_EQ(bytes.size(), kLastCallRecordSize);
  // The span has a fixed extent, so the record must be exactly kLastCallRecordSize bytes long;
  // edits made by a test have to overwrite bytes, not add any.
  return DecodeLastCallRecord(
      std::span<const std::uint8_t, kLastCallRecordSize>(bytes.data(), kLastCallRecordSize));
}

UserRecord DecodeUser(const std::string& record) {
  std::vector<std::uint8_t> bytes = fixture::Bytes(record);
  // The record was cut with the fixture's own size constant, so this also checks that the fixture
  // and the decoder agree on how long a user record is.
  EXPECT_EQ(bytes.size(), kUserRecordSize);
  return DecodeUserRecord(
      std::span<const std::uint8_t, kUserRecordSize>(bytes.data(), kUserRecordSize));
}

// The user record as it sits inside a full exit-information file.
std::string UserRecordBytes(const Caller& caller) {
  // The user record starts at byte 241 of the file, so the name's length byte is byte 241 there
  // and byte 0 of the string returned here.
  return fixture::ExitInfoBytes(caller).substr(fixture::exitinfo::kUserRecord,
                                               fixture::exitinfo::kUserRecordSize);
}

void ExpectCall(const LastCallRecord& record, const Call& call) {
  // These are EXPECT checks, so one wrong field does not hide the others. The caller's
  // SCOPED_TRACE tells which record was being compared.
  EXPECT_EQ(record.Name, call.name);
  EXPECT_EQ(record.Handle, call.handle);
  EXPECT_EQ(record.City, call.city);
  EXPECT_EQ(record.Speed, call.speed);
  EXPECT_EQ(record.CallCount, call.calls);
  EXPECT_EQ(record.LogOnTime, call.logOn);
  EXPECT_EQ(record.LogOffTime, call.logOff);
  EXPECT_EQ(record.CallFlags, call.flags);
}

void ExpectCaller(const UserRecord& record, const Caller& caller) {
  EXPECT_EQ(record.Name, caller.name);
  EXPECT_EQ(record.Location, caller.location);
  EXPECT_EQ(record.Handle, caller.handle);
  EXPECT_EQ(record.CallCount, caller.calls);
}

// ---------------------------------------------------------------------------

TEST(LastCallRecord, DecodesEveryFieldFromItsOwnOffset) {
  // Each Call is both the source of the bytes and the expected result, so fields left out of a row
  // are compared too, at their default values. Speed is unsigned: 0xABCD must come back as 43981,
  // which a signed 16-bit read would make negative. The call count is signed, hence -2 and the
  // smallest 32-bit value.
  const std::vector<Call> cases = {
      {.name = "John Doe",
       .handle = "Night Owl",
       .city = "Springfield, IL",
       .speed = 14400,
       .calls = 27,
       .logOn = "09:15",
       .logOff = "09:42",
       .flags = 0},
      // Local log-on, a new user, a call left out of the list.
      {.name = "Sysop", .handle = "", .city = "", .speed = 0, .calls = 1, .flags = 1},
      // Every text at its longest.
      {.name = std::string(35, 'N'),
       .handle = std::string(35, 'H'),
       .city = std::string(25, 'C'),
       .logOn = "23:59",
       .logOff = "00:00"},
      // Byte order and signedness of the numbers.
      {.name = "A", .speed = 0xABCD, .calls = 0x12345678, .flags = 0xFF},
      {.name = "B", .speed = 65535, .calls = -2},
      {.name = "C", .calls = std::numeric_limits<std::int32_t>::min()},
      // Code page 437 characters come through untouched.
      {.name = "J\x94rg M\x81ller", .handle = "\x01\x1B[2J", .city = "K\x94ln"},
      {.logOn = "", .logOff = ""},
  };
  for (const Call& call : cases) {
    SCOPED_TRACE("name \"" + call.name + "\"");
    ExpectCall(DecodeCall(fixture::LastCallBytes(call)), call);
  }
}

TEST(LastCallRecord, IgnoresCharactersPastTheLengthByte) {
  std::string record = fixture::LastCallBytes({.name = "x"});
  // The length byte says 3 while eight letters are stored, so only "ABC" belongs to the name. The
  // log-on time below has length 0 and must come out empty although its characters are there.
  fixture::PutRawText(record, fixture::lastcall::kName, 3, "ABCDEFGH");
  fixture::PutRawText(record, fixture::lastcall::kLogOn, 0, "12:34");
  LastCallRecord decoded = DecodeCall(record);
  EXPECT_EQ(decoded.Name, "ABC");
  EXPECT_EQ(decoded.LogOnTime, "");
}

TEST(LastCallRecord, TakesATextPastItsFieldIntoTheFollowingBytes) {
  std::string record = fixture::LastCallBytes({.handle = "HANDLE", .logOff = "10:30", .flags = 7});

  // A length byte larger than the field is followed, not clamped to the field's width: 40
  // characters are 35 from the name, 1 length byte and 4 letters of the handle.
  fixture::PutRawText(record, fixture::lastcall::kName, 40, std::string(35, 'N'));
  // 35 characters of its own, then the handle's length byte and four letters.
  EXPECT_EQ(DecodeCall(record).Name, std::string(35, 'N') + "\x06" + "HAND");

  fixture::PutRawText(record, fixture::lastcall::kLogOn, 7, "12:34");
  // The log-off time's length byte and first character follow the field.
  EXPECT_EQ(DecodeCall(record).LogOnTime,
            "12:34\x05"
            "1");
}

TEST(LastCallRecord, StopsATextAtTheEndOfTheRecord) {
  struct Case {
    const char* field;
    std::size_t offset;
    std::string LastCallRecord::*text;
    std::size_t charactersLeft;  // from after the length byte to byte 117
  };
  // The record is bytes 0 to 117, so a text whose length byte is at offset p has 117 - p
  // characters left. The handle's length byte is at 37, which leaves 80; the log-off time's is at
  // 111, which leaves 6.
  const Case cases[] = {
      {"Name", fixture::lastcall::kName, &LastCallRecord::Name, 116},
      {"Handle", fixture::lastcall::kHandle, &LastCallRecord::Handle, 80},
      {"City", fixture::lastcall::kCity, &LastCallRecord::City, 44},
      {"LogOnTime", fixture::lastcall::kLogOn, &LastCallRecord::LogOnTime, 12},
      {"LogOffTime", fixture::lastcall::kLogOff, &LastCallRecord::LogOffTime, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string record = fixture::LastCallBytes({.flags = 0x42});
    // 255 is more than any of these fields has left in the record, so the end of the record, not
    // the length byte, decides where each text stops.
    fixture::PutU8(record, c.offset, 255);
    // The member pointer picks the field under test, and the text is taken out of the temporary
    // record before that record is destroyed.
    const std::string text = DecodeCall(record).*c.text;
    EXPECT_EQ(text.size(), c.charactersLeft);
    EXPECT_EQ(text, record.substr(c.offset + 1));
    EXPECT_EQ(text.back(), '\x42') << "the last byte of the record is the call flags";
  }
}

// ---------------------------------------------------------------------------

TEST(UserRecord, DecodesNameLocationHandleAndCallCount) {
  // The call count 0x0A0B0C0D has four different bytes, so a wrong byte order cannot pass, and
  // -100 shows that the count is signed.
  const std::vector<Caller> cases = {
      {.name = "Jane Roe", .location = "Portland, OR", .handle = "Mouse", .calls = 12},
      {.name = "New Caller", .location = "", .handle = "", .calls = 1},
      {.name = std::string(35, 'n'), .location = "x", .handle = "y", .calls = 0x0A0B0C0D},
      {.name = "Negative", .calls = -100},
  };
  for (const Caller& caller : cases) {
    SCOPED_TRACE("name \"" + caller.name + "\"");
    ExpectCaller(DecodeUser(UserRecordBytes(caller)), caller);
  }
}

TEST(UserRecord, TakesLocationAndHandleLengthBytesAtFaceValue) {
  // Neither has a width of its own: a long location is shown in full.
  const std::string location(200, 'L');
  // 150 characters from the handle's offset still end before the call count, so the two fields do
  // not overwrite each other in this record.
  const std::string handle(150, 'H');
  UserRecord decoded =
      DecodeUser(UserRecordBytes({.name = "A", .location = location, .handle = handle}));
  EXPECT_EQ(decoded.Location, location);
  EXPECT_EQ(decoded.Handle, handle);
}

TEST(UserRecord, RunsLongTextsOnIntoTheFollowingBytesUpToTheEndOfTheRecord) {
  std::string record = UserRecordBytes({.name = "A", .location = "", .handle = "HANDLE"});
  // The location owns 229 characters, from byte 37 of the user record to byte 265, and the
  // handle's length byte follows at 266. The order of the two writes does not matter, as the first
  // one stops just before that byte.
  fixture::PutRawText(record, fixture::user::kLocation, 255, std::string(229, 'L'));
  // The handle's length is changed after the record was built, so its six letters stay in place
  // and only the length byte differs.
  fixture::PutU8(record, fixture::user::kHandle, 255);

  UserRecord decoded = DecodeUser(record);
  // 229 of its own, then the handle's length byte (now 255) and 25 more.
  EXPECT_EQ(decoded.Location, std::string(229, 'L') + "\xFF" + "HANDLE" + record.substr(273, 19));
  // The handle's full 255 characters reach past the call count into unused
  // bytes; even this longest text ends well inside the 1016-byte record.
  EXPECT_EQ(decoded.Handle, record.substr(fixture::user::kHandle + 1, 255));
  // The size is checked on its own because substr gives fewer characters without complaint when a
  // record is too short.
  EXPECT_EQ(decoded.Handle.size(), 255u);
}

// ---------------------------------------------------------------------------

class CallerLogFile : public ::testing::Test {
 protected:
  fixture::TempDir dir;

  void TearDown() override {
    // The handler is set for the whole process, not for one log, so a throwing handler left in
    // place would reach the tests that run afterwards.
    platform::SetExitHandler(nullptr);
    platform::ResetPage();
  }

  std::vector<LastCallRecord> ReadAll(CallerLog& log) {
    // Reads from wherever the log stands to its end, not from the first record. The log must be
    // open, as Next on a closed log ends the process instead of returning false.
    std::vector<LastCallRecord> records;
    LastCallRecord record;
    while (log.Next(record)) records.push_back(record);
    return records;
  }

  static std::vector<Call> Calls(int count) {
    std::vector<Call> calls;
    // Counting starts at 1 so that the call count is the record's place in the file. The speed
    // wraps at 16 bits: call 28 gives 67200, stored as 1664, and the expected value wraps in the
    // same way.
    for (int i = 1; i <= count; ++i) {
      calls.push_back({.name = "Caller " + std::to_string(i),
                       .city = "City " + std::to_string(i),
                       .speed = static_cast<std::uint16_t>(2400 * i),
                       .calls = i});
    }
    return calls;
  }
};

TEST_F(CallerLogFile, ReadsEveryRecordInFileOrderThenReportsTheEnd) {
  // With 0 records the file exists but is empty: opening it succeeds and the first Next already
  // reports the end.
  for (int count : {0, 1, 3}) {
    SCOPED_TRACE(std::to_string(count) + " records");
    const std::vector<Call> calls = Calls(count);
    std::string path = dir.Write("lastcall.bbs", fixture::LastCallLog(calls));

    CallerLog log;
    ASSERT_EQ(log.Open(path), 0);
    EXPECT_TRUE(log.IsOpen());
    std::vector<LastCallRecord> records = ReadAll(log);
    ASSERT_EQ(records.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) ExpectCall(records[i], calls[i]);
    LastCallRecord record;
    EXPECT_FALSE(log.Next(record)) << "the end stays the end";
    log.Close();
    EXPECT_FALSE(log.IsOpen());
  }
}

TEST_F(CallerLogFile, IgnoresATrailingPartialRecord) {
  for (std::size_t extra : {std::size_t{1}, std::size_t{50}, kLastCallRecordSize - 1}) {
    SCOPED_TRACE(std::to_string(extra) + " bytes of a third record");
    const std::vector<Call> calls = Calls(3);
    std::string bytes = fixture::LastCallLog(calls);
    // Three records are cut back to two and a piece: 118-byte records give 237, 286 and 353 bytes.
    // The last is a single byte short of a whole third record, which still must not be returned.
    bytes.resize(2 * kLastCallRecordSize + extra);
    CallerLog log;
    ASSERT_EQ(log.Open(dir.Write("lastcall.bbs", bytes)), 0);
    std::vector<LastCallRecord> records = ReadAll(log);
    ASSERT_EQ(records.size(), 2u);
    ExpectCall(records[1], calls[1]);
    LastCallRecord record;
    EXPECT_FALSE(log.Next(record));
  }
}

TEST_F(CallerLogFile, OpeningAgainStartsAFreshPassAtTheFirstRecord) {
  CallerLog log;
  std::string path = dir.Write("lastcall.bbs", fixture::LastCallLog(Calls(3)));
  ASSERT_EQ(log.Open(path), 0);
  LastCallRecord record;
  ASSERT_TRUE(log.Next(record));
  ASSERT_TRUE(log.Next(record));
  // There is no Close before this Open: opening must itself drop the old position and anything
  // already read. The next record is number 1 again, and two remain after it.
  ASSERT_EQ(log.Open(path), 0);
  ASSERT_TRUE(log.Next(record));
  EXPECT_EQ(record.CallCount, 1);
  EXPECT_EQ(ReadAll(log).size(), 2u);
}

TEST_F(CallerLogFile, StreamsALongLogOneRecordAtATime) {
  constexpr int kCount = 10'000;
  {
    // The inner block closes the stream, which writes out what it still buffers, before the log is
    // opened for reading.
    std::ofstream out(dir.PathOf("lastcall.bbs"), std::ios::binary);
    for (const Call& call : Calls(kCount)) out << fixture::LastCallBytes(call);
  }
  CallerLog log;
  ASSERT_EQ(log.Open(dir.PathOf("lastcall.bbs")), 0);
  LastCallRecord record;
  int count = 0;
  // Once a record is out of order, the && below no longer evaluates ++count, so count stops there
  // and the check of the total fails as well.
  bool inOrder = true;
  while (log.Next(record)) inOrder = inOrder && record.CallCount == ++count;
  EXPECT_EQ(count, kCount);
  EXPECT_TRUE(inOrder);
  // The last Next returned false, so this also shows that reaching the end leaves the caller's
  // record as it was.
  EXPECT_EQ(record.Name, "Caller 10000");
}

TEST_F(CallerLogFile, FindsTheLogByItsDosName) {
  dir.Write("BBS/LastCall.Bbs", fixture::LastCallLog(Calls(1)));
  CallerLog log;
  // The name differs from the file on disk in case and uses backslashes after a native directory
  // path. Open has to resolve both, for the directory as well as for the file.
  ASSERT_EQ(log.Open(dir.path().string() + "\\bbs\\LASTCALL.BBS"), 0);
  EXPECT_EQ(ReadAll(log).size(), 1u);
}

TEST_F(CallerLogFile, ReportsWhyItCouldNotOpenTheLog) {
  // This creates the directory BBS without a log in it, which separates a missing file from a
  // missing directory. Opening BBS itself is the third case, access denied.
  dir.Write("BBS/other.bbs", "");
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {
      {"BBS/lastcall.bbs", platform::kFileNotFound},
      {"NOWHERE/lastcall.bbs", platform::kPathNotFound},
      {"BBS", platform::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerLog log;
    EXPECT_EQ(log.Open(dir.PathOf(c.name)), c.error);
    EXPECT_FALSE(log.IsOpen());
  }
}

TEST_F(CallerLogFile, AFailingReadIsTheRunTimeErrorStop) {
  // Next reports this error by ending the process, not by a return value. Throwing from the
  // handler unwinds out of Next, so the test can look at the exit code.
  platform::SetExitHandler([](int code) { throw ProcessEnded{code}; });
  CallerLog log;  // never opened, so the read itself fails
  LastCallRecord record;
  try {
    log.Next(record);
    ADD_FAILURE() << "the process did not end";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, platform::kReadPastEnd);
  }
}

// ---------------------------------------------------------------------------

class ExitInfoFile : public ::testing::Test {
 protected:
  fixture::TempDir dir;
  const Caller caller{.name = "Alexander Smith", .location = "Dover", .handle = "Al", .calls = 9};

  void SetUp() override {
    // ReadExitInfo has no error result, so every test here runs with this handler in place; an
    // unexpected stop then surfaces as an exception instead of ending the test program.
    platform::SetExitHandler([](int code) { throw ProcessEnded{code}; });
  }
  void TearDown() override {
    platform::SetExitHandler(nullptr);
    platform::ResetPage();
  }

  int ExitCodeOfReading(const std::string& path) {
    try {
      // A normal return means that the expected stop did not happen; control then falls through to
      // the failure below, and the -1 only satisfies the return type.
      ReadExitInfo(path);
    } catch (const ProcessEnded& ended) {
      return ended.code;
    }
    ADD_FAILURE() << "the process did not end";
    return -1;
  }
};

TEST_F(ExitInfoFile, TakesTheCallerFromTheUserRecordOfAFullFile) {
  ExpectCaller(ReadExitInfo(dir.Write("exitinfo.bbs", fixture::ExitInfoBytes(caller))), caller);
}

TEST_F(ExitInfoFile, ReadsOnlyTheFirst2363BytesOfALongerFile) {
  // A second caller's record after the first must not be taken for the one
  // on line.
  std::string bytes = fixture::ExitInfoBytes(caller) +
                      fixture::ExitInfoBytes({.name = "Decoy", .handle = "D", .calls = 77});
  ExpectCaller(ReadExitInfo(dir.Write("exitinfo.bbs", bytes)), caller);
}

TEST_F(ExitInfoFile, ReadsAShortFileAsIfPaddedWithZeroBytes) {
  struct Case {
    std::size_t size;
    Caller expected;
  };
  // The name's characters are bytes 242 to 256, the location's 278 to 282,
  // the handle's 508 to 509 and the call count 697 to 700.
  const Case cases[] = {
      {0, {.calls = 0}},
      {241, {.calls = 0}},
      {250, {.name = std::string("Alexande") + std::string(7, '\0'), .calls = 0}},
      {300, {.name = "Alexander Smith", .location = "Dover", .calls = 0}},
      {697, {.name = "Alexander Smith", .location = "Dover", .handle = "Al", .calls = 0}},
      {698, {.name = "Alexander Smith", .location = "Dover", .handle = "Al", .calls = 9}},
      {1257, caller},
      {2362, caller},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    std::string bytes = fixture::ExitInfoBytes(caller, c.size);
    ExpectCaller(ReadExitInfo(dir.Write("exitinfo.bbs", bytes)), c.expected);
  }
}

TEST_F(ExitInfoFile, ACallCountCutShortKeepsOnlyItsLowBytes) {
  const Caller many{.name = "A", .calls = 0x01020304};
  const std::size_t callCount = fixture::exitinfo::kUserRecord + fixture::user::kCallCount;
  // The file ends two bytes into the call count. The number is stored low byte first, so 04 and 03
  // are kept, the missing 02 and 01 read as zero, and the result is 0x0304.
  std::string path = dir.Write("exitinfo.bbs", fixture::ExitInfoBytes(many, callCount + 2));
  EXPECT_EQ(ReadExitInfo(path).CallCount, 0x0304);
}

TEST_F(ExitInfoFile, AFileThatCannotBeOpenedIsTheRunTimeErrorStop) {
  dir.Write("NODE1/other", "");
  EXPECT_EQ(ExitCodeOfReading(dir.PathOf("NODE1/exitinfo.bbs")), platform::kFileNotFound);
  EXPECT_EQ(ExitCodeOfReading(dir.PathOf("NODE2/exitinfo.bbs")), platform::kPathNotFound);
}

// ---------------------------------------------------------------------------
// Reading the log a block at a time

// A call that tells its place in the log by its call count and its name.
Call Numbered(std::size_t index) {
  const auto n = static_cast<std::int32_t>(index);
  // Neighbouring records differ in which texts are empty and how long they are, so data carried
  // over from another record would be noticed. Record 10 has handle "H10", ten letters of city,
  // speed 70, log-on "10:00", log-off "11:20" and flags 1; record 15 has no handle and no log-on
  // time. City lengths run from 0 to the full 25.
  return {.name = "Caller " + std::to_string(n),
          .handle = n % 2 ? "" : "H" + std::to_string(n),
          .city = std::string(static_cast<std::size_t>(n % 26), 'c'),
          .speed = static_cast<std::uint16_t>(n * 7),
          .calls = n,
          .logOn = n % 3 ? "10:00" : "",
          .logOff = "11:" + std::to_string(10 + n % 50),
          .flags = static_cast<std::uint8_t>(n % 5 == 0)};
}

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

class CallerLogBlocks : public ::testing::Test {
 protected:
  fixture::TempDir dir;

  // A log of `count` numbered calls and `extra` bytes of one more.
  std::string WriteLog(std::size_t count, std::size_t extra = 0) {
    // Truncating makes each call start a new log, so one test can write several in turn under the
    // same name. The stream is closed on return, before the caller can open the path.
    std::ofstream out(dir.PathOf("LASTCALL.BBS"), std::ios::binary | std::ios::trunc);
    for (std::size_t i = 1; i <= count; ++i) out << fixture::LastCallBytes(Numbered(i));
    // With extra at 0 this writes nothing. Otherwise it leaves the beginning of record count + 1,
    // which must never be returned.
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
  // The counts put the end of the log just before, on and just after a block boundary. With kBlock
  // records and 1 byte, the second block holds only a fragment; with kBlock - 1 and 117 bytes, the
  // first block is one byte short of full; with 0 and 60 there is no whole record at all.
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
      // Stopping at the first wrong number keeps one slip from producing a failure for every
      // record after it.
      if (view.CallCount() != static_cast<std::int32_t>(read)) {
        ADD_FAILURE() << "record " << read << " came as " << view.CallCount();
        break;
      }
      // All fields are compared only where a mistake in block handling would show: at the first
      // and last record and on both sides of each boundary. The other records are checked by call
      // count alone.
      if (read == 1 || read == c.count || read % kBlock == 0 || read % kBlock == 1) {
        SCOPED_TRACE(read);
        ExpectView(view, Numbered(read));
      }
    }
    EXPECT_EQ(read, c.count);
    EXPECT_FALSE(log.Next(view)) << "the end stays the end";
  }
}

TEST_F(CallerLogBlocks, ALogClosedAnywhereReadsWholeWhenOpenedAgain) {
  constexpr std::size_t kBlock = CallerLog::kRecordsPerBlock;
  const std::string path = WriteLog(2 * kBlock + 5);
  // The log is closed before any read, inside the first block, with the first block just used up,
  // one record into the second block, and after the last record but before the end was reported.
  // None of these states may carry over into the next Open.
  for (std::size_t before : {std::size_t{0}, std::size_t{1}, kBlock, kBlock + 1, 2 * kBlock + 5}) {
    SCOPED_TRACE("closed after " + std::to_string(before) + " records");
    CallerLog log;
    ASSERT_EQ(log.Open(path), 0);
    LastCallView view;
    for (std::size_t i = 0; i < before; ++i) ASSERT_TRUE(log.Next(view));
    log.Close();
    ASSERT_EQ(log.Open(path), 0);
    std::size_t read = 0;
    while (log.Next(view)) {
      ++read;
      ASSERT_EQ(view.CallCount(), static_cast<std::int32_t>(read));
    }
    EXPECT_EQ(read, 2 * kBlock + 5);
    // The view still shows the last record after Next has returned false.
    ExpectView(view, Numbered(read));
  }
}

TEST_F(CallerLogBlocks, BothWaysOfReadingGiveTheSameRecords) {
  const std::string path = WriteLog(CallerLog::kRecordsPerBlock + 10);
  CallerLog byView;
  // Two logs are open on the same file at once and advance in step, so each must keep its own
  // position and block.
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
    // The log is still open while this second stream adds a record to the file. The inner block
    // makes sure that the record is written out before the next read.
    std::ofstream out(dir.PathOf("LASTCALL.BBS"), std::ios::binary | std::ios::app);
    out << fixture::LastCallBytes(Numbered(4));
  }
  // The end is remembered until the log is opened again, even though a fourth whole record is now
  // in the file.
  EXPECT_FALSE(log.Next(view));
  ASSERT_EQ(log.Open(path), 0);
  count = 0;
  while (log.Next(view)) ++count;
  EXPECT_EQ(count, 4);
  EXPECT_EQ(view.CallCount(), 4);
}

TEST_F(CallerLogBlocks, AMovedLogGoesOnWhereItStood) {
  const std::string path = WriteLog(5);
  CallerLog first;
  ASSERT_EQ(first.Open(path), 0);
  LastCallView view;
  ASSERT_TRUE(first.Next(view));
  ASSERT_TRUE(first.Next(view));
  // Two of the five records have been read, so the new owner has to take over the position along
  // with the file and continue at record 3.
  CallerLog second(std::move(first));
  // What is left behind is a closed log: reading it is the run-time error stop
  // of a read on a file not open, never a read of a block it no longer has.
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move)
  platform::SetExitHandler([](int code) { throw ProcessEnded{code}; });
  try {
    first.Next(view);  // NOLINT(bugprone-use-after-move)
    ADD_FAILURE() << "the process did not end";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, platform::kReadPastEnd);
  }
  // This fixture has no TearDown, so the test removes the handler itself before it goes on
  // reading.
  platform::SetExitHandler(nullptr);
  std::vector<std::int32_t> rest;
  while (second.Next(view)) rest.push_back(view.CallCount());
  EXPECT_EQ(rest, (std::vector<std::int32_t>{3, 4, 5}));
}

TEST(LastCallView, ReadsNothingBeforeARecordIsGiven) {
  // A view that was never given a record must answer with empty texts and zeros, not read through
  // memory it does not have.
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
  // With all five lengths at 255 the texts overlap, and each must still stop at byte 117, the call
  // flags. The limit thus depends on where a text starts, not on the text that follows it.
  for (std::size_t offset :
       {fixture::lastcall::kName, fixture::lastcall::kHandle, fixture::lastcall::kCity,
        fixture::lastcall::kLogOn, fixture::lastcall::kLogOff}) {
    fixture::PutU8(record, offset, 255);
  }
  std::vector<std::uint8_t> bytes = fixture::Bytes(record);
  LastCallView view(std::span<const std::uint8_t, kLastCallRecordSize>(bytes.data(), bytes.size()));
  EXPECT_EQ(view.Name().size(), 116u);
  EXPECT_EQ(view.Handle().size(), 80u);
  EXPECT_EQ(view.City().size(), 44u);
  EXPECT_EQ(view.LogOnTime().size(), 12u);
  EXPECT_EQ(view.LogOffTime(), record.substr(fixture::lastcall::kLogOff + 1));
  EXPECT_EQ(view.LogOffTime().back(), '\x42');
}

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
  // The same record is filled twice, the long call first. Empty texts in the second call must
  // actively clear the old ones: a decoder that skipped them would leave "12:34" as the log-on
  // time.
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

}  // namespace
