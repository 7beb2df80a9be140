#include "settings/config_record.h"

#include <cstring>

#include "codepage/ascii.h"

namespace {

using Kind = ConfigFieldKind;

std::uint16_t Unsigned16(const std::uint8_t* bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

namespace {

// The rows of the table, by kind: the size and the room follow from it.
constexpr ConfigField Colour(std::string_view name, std::size_t offset,
                             std::int16_t ConfigFields::*member, std::string_view meaning) {
  return {name, offset, 2, Kind::kColour, 0, {.colour = member}, meaning};
}
constexpr ConfigField Speed(std::string_view name, std::size_t offset,
                            std::uint16_t ConfigFields::*member, std::string_view meaning) {
  return {name, offset, 2, Kind::kSpeed, 0, {.speed = member}, meaning};
}

}  // namespace

const std::array<ConfigField, kConfigFieldCount> kConfigFields = {{
    Colour("BorderColour", 0, &ConfigFields::BorderColour, "the frame's lines"),
    Colour("BorderAccentColour", 2, &ConfigFields::BorderAccentColour,
           "the frame's brackets, joints and shading"),
    Colour("VersionColour", 4, &ConfigFields::VersionColour,
           "the program's name and version in the frame"),
    Colour("TitleColour", 6, &ConfigFields::TitleColour, "HeaderTitle in the frame"),
    Colour("NumberColour", 8, &ConfigFields::NumberColour, "each listed call's number"),
    Colour("NameColour", 10, &ConfigFields::NameColour, "each caller's name or handle"),
    Colour("LocationColour", 12, &ConfigFields::LocationColour, "each caller's town"),
    Colour("TimesColour", 14, &ConfigFields::TimesColour,
           "how many times each caller has called, or NEW!"),
    Colour("LogOnColour", 16, &ConfigFields::LogOnColour, "the log-on times"),
    Colour("LogOffColour", 18, &ConfigFields::LogOffColour, "the log-off times"),
    Colour("LabelColour", 20, &ConfigFields::LabelColour,
           "the speed labels and the word minutes on the statistics screen"),
    Colour("ValueColour", 22, &ConfigFields::ValueColour,
           "the counts and minutes on the statistics screen"),
    Colour("TextColour", 24, &ConfigFields::TextColour, "headings, prompts and brackets"),
    {"ShowHandles",
     26,
     1,
     Kind::kShowHandles,
     0,
     {.character = &ConfigFields::ShowHandles},
     "callers listed by handle (Y) or by name (N)"},
    Speed("HighestSpeed", 27, &ConfigFields::HighestSpeed,
          "the highest connection speed the statistics list"),
    Speed("LowestSpeed", 29, &ConfigFields::LowestSpeed,
          "the lowest connection speed the statistics list"),
    {"HeaderTitle",
     31,
     1 + kHeaderTitleRoom,
     Kind::kText,
     kHeaderTitleRoom,
     {.title = &ConfigFields::HeaderTitle},
     "the title in the frame's top line, colour codes allowed"},
    {"BbsPath",
     51,
     1 + kBbsPathRoom,
     Kind::kText,
     kBbsPathRoom,
     {.path = &ConfigFields::BbsPath},
     "the BBS directory that holds LASTCALL.BBS"},
}};

const ConfigField* FindConfigField(std::string_view name) {
  for (const ConfigField& field : kConfigFields) {
    if (codepage::SameLettersIgnoringCase(field.name, name)) return &field;
  }
  return nullptr;
}

std::int32_t ConfigNumber(const ConfigFields& config, const ConfigField& field) {
  const ConfigMember& m = field.member;
  if (m.colour) return config.*m.colour;
  if (m.character) return config.*m.character;
  if (m.speed) return config.*m.speed;
  return 0;
}

void SetConfigNumber(ConfigFields& config, const ConfigField& field, std::int32_t value) {
  const ConfigMember& m = field.member;
  if (m.colour) config.*m.colour = static_cast<std::int16_t>(value);
  if (m.character) config.*m.character = static_cast<std::uint8_t>(value);
  if (m.speed) config.*m.speed = static_cast<std::uint16_t>(value);
}

std::string ConfigText(const ConfigFields& config, const ConfigField& field) {
  const ConfigMember& m = field.member;
  if (m.title) return (config.*m.title).str();
  if (m.path) return (config.*m.path).str();
  return {};
}

void SetConfigText(ConfigFields& config, const ConfigField& field, std::string_view text) {
  const ConfigMember& m = field.member;
  if (m.title) config.*m.title = text;
  if (m.path) config.*m.path = text;
}

ConfigFields DecodeConfig(std::string_view bytes) {
  std::uint8_t record[kConfigRecordSize] = {};
  std::memcpy(record, bytes.data(), bytes.size() < sizeof record ? bytes.size() : sizeof record);
  ConfigFields c;
  for (const ConfigField& field : kConfigFields) {
    switch (field.kind) {
      case Kind::kText: {
        std::size_t length = record[field.offset] < field.room ? record[field.offset] : field.room;
        const char* first = reinterpret_cast<const char*>(record + field.offset + 1);
        SetConfigText(c, field, std::string_view(first, length));
        break;
      }
      case Kind::kShowHandles:
        SetConfigNumber(c, field, record[field.offset]);
        break;
      case Kind::kColour:
        SetConfigNumber(c, field, static_cast<std::int16_t>(Unsigned16(record, field.offset)));
        break;
      case Kind::kSpeed:
        SetConfigNumber(c, field, Unsigned16(record, field.offset));
        break;
    }
  }
  return c;
}

void EncodeConfigField(const ConfigFields& config, const ConfigField& field, std::string& bytes) {
  if (bytes.size() < field.offset + field.size) bytes.resize(field.offset + field.size, '\0');
  char* out = bytes.data() + field.offset;
  if (field.kind == Kind::kText) {
    std::string text = ConfigText(config, field);
    out[0] = static_cast<char>(text.size());
    // The room past the text is cleared, so an old, longer text does not
    // linger in the file where a hex dump would show it.
    std::memset(out + 1, 0, field.room);
    std::memcpy(out + 1, text.data(), text.size());
  } else if (field.size == 1) {
    out[0] = static_cast<char>(ConfigNumber(config, field) & 0xFF);
  } else {
    auto value = static_cast<std::uint16_t>(ConfigNumber(config, field));
    out[0] = static_cast<char>(value & 0xFFu);
    out[1] = static_cast<char>(value >> 8);
  }
}

std::string EncodeConfig(const ConfigFields& config) {
  std::string bytes(kConfigRecordSize, '\0');
  for (const ConfigField& field : kConfigFields) EncodeConfigField(config, field, bytes);
  return bytes;
}

std::array<std::int16_t, kConfigColourCount> ConfigColours(const ConfigFields& c) {
  std::array<std::int16_t, kConfigColourCount> colours{};
  for (std::size_t i = 0; i < kConfigColourCount; ++i)
    colours[i] = c.*kConfigFields[i].member.colour;
  return colours;
}
