/*
 * Writes configuration files whole, overlong, absent, read-only or cut short into a temporary
 * directory, has them read from there, and checks both the returned reading and the global record
 * it fills. The fixture first sets that record to its defaults and prepares one set of field
 * values. Each test then shapes the file, calls ReadIn and compares ConfigRecord with what was
 * written.
 */
#include "settings/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bbs_node.h"
#include "tests/support/fakes.h"

namespace {

class Config : public DoorTest {
 protected:
  fixture::TempDir dir;
  fixture::Config config;

  void SetUp() override {
    DoorTest::SetUp();
    // The record is global and would otherwise carry one test's values into the next.
    ConfigRecord = ConfigFields{};
    config.colours = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1};
    config.showHandles = 'Y';
    // Above 32767, so a reader taking the field as signed 16-bit would give -7936.
    config.highest = 57600;
    config.lowest = 300;
    config.title = "My Board";
    config.bbsPath = "C:\\RA\\";
  }

  // Reads the record in the directory.
  ConfigReading ReadIn() {
    // ReadConfigRecord takes no path, so the file must lie in the current directory while it runs.
    CurrentDirectory here(dir.path());
    return ReadConfigRecord();
  }
};

// Whatever it finds, the read itself says nothing and waits for nothing: the
// program tells the sysop.
TEST_F(Config, WholeRecordIsReadSilently) {
  dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config));
  const ConfigReading read = ReadIn();
  EXPECT_EQ(read.found, ConfigFound::kWhole);
  EXPECT_EQ(read.bytes, static_cast<long>(kConfigRecordSize));
  EXPECT_EQ(page().Dump(), "");
  EXPECT_EQ(keyboard.linesRead, 0);
  const ConfigFields& c = ConfigRecord;
  EXPECT_EQ(ConfigColours(c),
            (std::array<std::int16_t, 13>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1}));
  EXPECT_EQ(c.ShowHandles, 'Y');
  EXPECT_EQ(c.HighestSpeed, 57600);
  EXPECT_EQ(c.LowestSpeed, 300);
  EXPECT_EQ(c.HeaderTitle, "My Board");
  EXPECT_EQ(c.BbsPath, "C:\\RA\\");
}

TEST_F(Config, LongerFileIsReadForItsFirstRecordOnly) {
  // 67 record bytes and 33 extra; the lower-case name must be found too.
  dir.Write("brinvale.cfg", fixture::ConfigBytes(config) + std::string(33, 'x'));
  EXPECT_EQ(ReadIn().found, ConfigFound::kWhole);
  EXPECT_EQ(page().Dump(), "");
  EXPECT_EQ(ConfigRecord.BbsPath, "C:\\RA\\");
}

TEST_F(Config, MissingFileIsFoundMissingAndLeavesTheRecordAsItWas) {
  ConfigRecord.BbsPath = "kept\\";
  EXPECT_EQ(ReadIn().found, ConfigFound::kMissing);
  EXPECT_EQ(ConfigRecord.BbsPath, "kept\\");
  EXPECT_EQ(page().Dump(), "");
  EXPECT_EQ(keyboard.linesRead, 0);
  EXPECT_EQ(line.sent, "");
}

TEST_F(Config, ReadOnlyFileCountsAsMissing) {
  std::string path = dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config));
  // The contents are whole, so only the missing write permission can make the result kMissing.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  EXPECT_EQ(ReadIn().found, ConfigFound::kMissing);
}

TEST_F(Config, ShortFileIsFoundShortAndKeepsWhatItHeld) {
  // 26 bytes are the thirteen 16-bit colours exactly: the last, -1, arrives, and ShowHandles at
  // offset 26 is the first field left at its default.
  dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config).substr(0, 26));
  const ConfigReading read = ReadIn();
  EXPECT_EQ(read.found, ConfigFound::kShort);
  EXPECT_EQ(read.bytes, 26);
  EXPECT_EQ(page().Dump(), "");
  EXPECT_EQ(keyboard.linesRead, 0);
  EXPECT_EQ(ConfigRecord.TextColour, -1);
  EXPECT_EQ(ConfigRecord.ShowHandles, 0);
  EXPECT_EQ(ConfigRecord.HighestSpeed, 0);
  EXPECT_EQ(ConfigRecord.LowestSpeed, 0);
  EXPECT_TRUE(ConfigRecord.HeaderTitle.empty());
  EXPECT_TRUE(ConfigRecord.BbsPath.empty());
}

}  // namespace
