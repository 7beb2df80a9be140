/*
 * Checks how ReadConfig treats a whole, overlong, missing, read-only or short configuration file.
 * A test writes the bytes into a temporary directory, ReadIn runs the reader there and turns a
 * process end into a number, and the test then looks at the shared ConfigRecord, the screen text
 * and the count of lines read from the keyboard. SetUp has to run first, since it installs the
 * fakes and fills in the values to expect.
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
    // The record outlives a test, so it is emptied here lest values from an earlier test pass for
    // ones just read.
    ConfigRecord = ConfigFields{};
    config.colours = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1};
    config.showHandles = 'Y';
    config.highest = 57600;
    config.lowest = 300;
    config.title = "My Board";
    config.bbsPath = "C:\\RA\\";
  }

  // Runs ReadConfig in the directory; the exit code, or -1 when it returned.
  int ReadIn() {
    // Its destructor puts the old directory back on both ways out, the exception included.
    CurrentDirectory here(dir.path());
    try {
      ReadConfig();
    } catch (const ProcessEnded& ended) {
      return ended.code;
    }
    return -1;
  }
};

TEST_F(Config, WholeRecordIsReadSilently) {
  dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config));
  EXPECT_EQ(ReadIn(), -1);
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
  dir.Write("brinvale.cfg", fixture::ConfigBytes(config) + std::string(33, 'x'));
  EXPECT_EQ(ReadIn(), -1);
  EXPECT_EQ(page().Dump(), "");
  EXPECT_EQ(ConfigRecord.BbsPath, "C:\\RA\\");
}

TEST_F(Config, MissingFileAsksForTheConfigProgramAndEndsWithOne) {
  EXPECT_EQ(ReadIn(), 1);
  EXPECT_EQ(page().Dump(), "Cannot Find BRINVALE.CFG. Run The Config Program.\nPress Enter\n");
  EXPECT_EQ(keyboard.linesRead, 1);
  EXPECT_EQ(line.sent, "");
}

TEST_F(Config, ReadOnlyFileCountsAsMissing) {
  std::string path = dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // The bytes are whole, so the exit code rests on the file's mode alone.
  EXPECT_EQ(ReadIn(), 1);
}

TEST_F(Config, ShortFileWarnsAndGoesOnWithWhatItHeld) {
  // Thirteen colours of two bytes make 26, so the cut falls just before ShowHandles: the last
  // colour, -1, arrives and the later fields stay zero or empty.
  dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config).substr(0, 26));
  EXPECT_EQ(ReadIn(), -1);
  EXPECT_EQ(page().Dump(), "Incorrect Config File version.  Run The Config Program\nPress Enter\n");
  EXPECT_EQ(keyboard.linesRead, 1);
  EXPECT_EQ(ConfigRecord.TextColour, -1);
  EXPECT_EQ(ConfigRecord.ShowHandles, 0);
  EXPECT_EQ(ConfigRecord.HighestSpeed, 0);
  EXPECT_EQ(ConfigRecord.LowestSpeed, 0);
  EXPECT_TRUE(ConfigRecord.HeaderTitle.empty());
  EXPECT_TRUE(ConfigRecord.BbsPath.empty());
}

TEST_F(Config, HeadlessRunNeverWaitsForEnter) {
  platform::UseKeyboard(nullptr);
  EXPECT_EQ(ReadIn(), 1);
}

}  // namespace
