#include "settings/config_record.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"

namespace {

namespace layout = fixture::config;

ConfigFields Extremes() {
  ConfigFields c;
  c.BorderColour = -1;
  c.BorderAccentColour = 15;
  c.VersionColour = 32767;
  c.TitleColour = -32768;
  c.NumberColour = 4;
  c.NameColour = 5;
  c.LocationColour = 6;
  c.TimesColour = 7;
  c.LogOnColour = 8;
  c.LogOffColour = 9;
  c.LabelColour = 10;
  c.ValueColour = 11;
  c.TextColour = 256;
  c.ShowHandles = 0xFF;
  c.HighestSpeed = 65535;
  c.LowestSpeed = 1;
  c.HeaderTitle = std::string(19, 'T');
  c.BbsPath = "\xB3" + std::string(14, 'p');
  return c;
}

void ExpectSameFields(const ConfigFields& a, const ConfigFields& b) {
  EXPECT_EQ(ConfigColours(a), ConfigColours(b));
  EXPECT_EQ(a.ShowHandles, b.ShowHandles);
  EXPECT_EQ(a.HighestSpeed, b.HighestSpeed);
  EXPECT_EQ(a.LowestSpeed, b.LowestSpeed);
  EXPECT_EQ(a.HeaderTitle.str(), b.HeaderTitle.str());
  EXPECT_EQ(a.BbsPath.str(), b.BbsPath.str());
}

TEST(ConfigRecord, EncodedRecordDecodesToTheSameFields) {
  ConfigFields original = Extremes();
  std::string bytes = EncodeConfig(original);
  ASSERT_EQ(bytes.size(), 67u);
  ExpectSameFields(DecodeConfig(bytes), original);
}

TEST(ConfigRecord, EncoderPutsEachFieldWhereTheFileLayoutHasIt) {
  fixture::Config config;
  config.colours = {-1, 15, 32767, -32768, 4, 5, 6, 7, 8, 9, 10, 11, 256};
  config.showHandles = '\xFF';
  config.highest = 65535;
  config.lowest = 1;
  config.title = std::string(19, 'T');
  config.bbsPath = "\xB3" + std::string(14, 'p');
  std::string expected = fixture::ConfigBytes(config);
  std::string bytes = EncodeConfig(Extremes());
  // Only the texts' unused room may differ: the writer clears it, the fixture
  // fills it; both texts here fill their fields, so every byte must match.
  EXPECT_EQ(bytes, expected);
}

TEST(ConfigRecord, UnusedRoomOfATextIsWrittenAsZero) {
  ConfigFields c;
  c.HeaderTitle = "Hi";
  std::string bytes = EncodeConfig(c);
  EXPECT_EQ(bytes.substr(layout::kTitle, layout::kTitleWidth),
            std::string("\x02Hi") + std::string(17, '\0'));
}

TEST(ConfigRecord, OneFieldIsEncodedWithoutTouchingAnyOtherByte) {
  for (const ConfigField& field : kConfigFields) {
    SCOPED_TRACE(std::string(field.name));
    std::string bytes(80, '\xEE');
    const std::string before = bytes;
    EncodeConfigField(Extremes(), field, bytes);
    ASSERT_EQ(bytes.size(), before.size());
    EXPECT_EQ(bytes.substr(0, field.offset), before.substr(0, field.offset));
    EXPECT_EQ(bytes.substr(field.offset + field.size), before.substr(field.offset + field.size));
    EXPECT_EQ(bytes.substr(field.offset, field.size),
              EncodeConfig(Extremes()).substr(field.offset, field.size));
  }
}

TEST(ConfigRecord, FieldPastTheEndOfAShortRecordGrowsItWithZeroBytes) {
  std::string bytes(26, '\x01');
  ConfigFields c;
  c.HighestSpeed = 0x1234;
  EncodeConfigField(c, *FindConfigField("HighestSpeed"), bytes);
  EXPECT_EQ(bytes, std::string(26, '\x01') + std::string("\0\x34\x12", 3));
}

TEST(ConfigRecord, ShortBytesDecodeAsIfPaddedWithZero) {
  std::string bytes = EncodeConfig(Extremes()).substr(0, 28);
  ConfigFields c = DecodeConfig(bytes);
  EXPECT_EQ(c.TextColour, 256);
  EXPECT_EQ(c.ShowHandles, 0xFF);
  EXPECT_EQ(c.HighestSpeed, 0xFF) << "the low byte from the file, the high byte zero";
  EXPECT_EQ(c.LowestSpeed, 0);
  EXPECT_TRUE(c.HeaderTitle.empty());
}

TEST(ConfigRecord, FieldsAreFoundByNameInAnyLetterCase) {
  struct Case {
    const char* name;
    std::size_t offset;
  };
  const Case cases[] = {{"BorderColour", 0}, {"bordercolour", 0},  {"TEXTCOLOUR", 24},
                        {"showhandles", 26}, {"HighestSpeed", 27}, {"lowestSPEED", 29},
                        {"headertitle", 31}, {"BbsPath", 51}};
  for (const Case& c : cases) {
    const ConfigField* field = FindConfigField(c.name);
    ASSERT_NE(field, nullptr) << c.name;
    EXPECT_EQ(field->offset, c.offset) << c.name;
  }
  EXPECT_EQ(FindConfigField("Colour"), nullptr);
  EXPECT_EQ(FindConfigField("BorderColor"), nullptr);
  EXPECT_EQ(FindConfigField(""), nullptr);
}

TEST(ConfigRecord, FieldTableCoversTheRecordWithoutGapsOrOverlaps) {
  std::size_t next = 0;
  for (const ConfigField& field : kConfigFields) {
    EXPECT_EQ(field.offset, next) << field.name;
    next = field.offset + field.size;
  }
  EXPECT_EQ(next, kConfigRecordSize);
}

TEST(ConfigRecord, LengthBytesAreBoundedByTheirFields) {
  std::string bytes = fixture::ConfigBytes(fixture::Config{});
  fixture::PutRawText(bytes, fixture::config::kTitle, 200, std::string(19, 't'));
  fixture::PutRawText(bytes, fixture::config::kBbsPath, 255, std::string(15, 'p'));
  ConfigFields c = DecodeConfig(bytes);
  EXPECT_EQ(c.HeaderTitle, std::string(19, 't'));
  EXPECT_EQ(c.BbsPath, std::string(15, 'p'));
}

}  // namespace
