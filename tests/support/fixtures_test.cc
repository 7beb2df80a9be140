/*
 * Tests the fixture writer itself, so that a failure elsewhere points at the reader and not at
 * badly built input. It covers refused writes, the exact bytes of a configuration record, drop
 * file line ends and the lifetime of a temporary directory.
 */
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

// The writer the other tests build their files with must itself be right.
namespace {

TEST(FixtureWriter, RefusesATextTooLongForItsField) {
  // Each text exceeds its field less the length byte: 36 characters against 35, 8 against 5, 19
  // exceeded by 20, and a path of 17 against 15.
  EXPECT_THROW(fixture::LastCallBytes({.name = std::string(36, 'x')}), std::length_error);
  EXPECT_THROW(fixture::LastCallBytes({.logOn = "10:00:00"}), std::length_error);
  EXPECT_THROW(fixture::ConfigBytes({.title = std::string(20, 't')}), std::length_error);
  EXPECT_THROW(fixture::ConfigBytes({.bbsPath = "C:\\WILDCAT\\BBS\\X\\"}), std::length_error);
  std::string small(4, '\0');
  // One length byte and three characters from offset 2 need 6 bytes, and the buffer has 4. The
  // false length of 9 plays no part in the check.
  EXPECT_THROW(fixture::PutRawText(small, 2, 9, "abc"), std::out_of_range);
}

TEST(FixtureWriter, WritesTheConfigurationFieldsLittleEndian) {
  fixture::Config config;
  for (std::size_t i = 0; i < config.colours.size(); ++i) {
    config.colours[i] = static_cast<std::int16_t>(i + 1);
  }
  config.colours[12] = -1;
  config.showHandles = 'Y';
  config.highest = 0x7080;
  config.lowest = 0x0960;
  config.title = "Hi";
  config.bbsPath = "C:\\BBS\\";
  std::string bytes = fixture::ConfigBytes(config);
  ASSERT_EQ(bytes.size(), 67u);
  // The 34 bytes are 26 of colours, 1 flag, 4 of speeds, the title's length and its 2 characters.
  // The size is given because the literal holds zero bytes, which would otherwise end it.
  EXPECT_EQ(bytes.substr(0, 34), std::string("\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\x08\0"
                                             "\x09\0\x0A\0\x0B\0\x0C\0\xFF\xFF"
                                             "Y\x80\x70\x60\x09\x02Hi",
                                             34));
  // The literal is split since C is a hex digit and would be taken into the \x07 escape.
  EXPECT_EQ(bytes.substr(51, 8), std::string("\x07"
                                             "C:\\BBS\\"));
  EXPECT_EQ(bytes[34], fixture::kFiller);
}

TEST(FixtureWriter, EndsEveryDropFileLineWithCarriageReturnAndLineFeed) {
  EXPECT_EQ(fixture::DropFile({"BRINVALE BBS", "JOHN", ""}), "BRINVALE BBS\r\nJOHN\r\n\r\n");
  EXPECT_EQ(fixture::DropFile({}), "");
}

TEST(FixtureWriter, TempDirHoldsFilesInSubdirectoriesUntilItGoes) {
  std::filesystem::path where;
  {
    // The inner scope ends the directory's life before the last check, which uses the path saved
    // outside it.
    fixture::TempDir dir;
    where = dir.path();
    std::string file = dir.Write("a/b/c.bin", std::string("\0\x01", 2));
    EXPECT_EQ(file, dir.PathOf("a/b/c.bin"));
    EXPECT_EQ(std::filesystem::file_size(file), 2u);
    dir.Write("a/b/c.bin", "x");
    EXPECT_EQ(std::filesystem::file_size(file), 1u) << "a second write replaces the file";
    dir.Remove("a/b/c.bin");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::is_directory(where / "a/b"));
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
