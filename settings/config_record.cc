#include "settings/config_record.h"

#include <cstring>

namespace {

using Kind = ConfigFieldKind;

// Where each field of the table lives in ConfigFields; exactly one member is
// set, and its type tells how the field's bytes are read.
struct Member {
  std::int16_t ConfigFields::*colour = nullptr;
  std::uint8_t ConfigFields::*character = nullptr;
  std::uint16_t ConfigFields::*speed = nullptr;
  BoundedText<kHeaderTitleRoom> ConfigFields::*title = nullptr;
  BoundedText<kBbsPathRoom> ConfigFields::*path = nullptr;
};

const std::array<Member, kConfigFieldCount> kMembers = {{
    {&ConfigFields::BorderColour},
    {&ConfigFields::BorderAccentColour},
    {&ConfigFields::VersionColour},
    {&ConfigFields::TitleColour},
    {&ConfigFields::NumberColour},
    {&ConfigFields::NameColour},
    {&ConfigFields::LocationColour},
    {&ConfigFields::TimesColour},
    {&ConfigFields::LogOnColour},
    {&ConfigFields::LogOffColour},
    {&ConfigFields::LabelColour},
    {&ConfigFields::ValueColour},
    {&ConfigFields::TextColour},
    {nullptr, &ConfigFields::ShowHandles},
    {nullptr, nullptr, &ConfigFields::HighestSpeed},
    {nullptr, nullptr, &ConfigFields::LowestSpeed},
    {nullptr, nullptr, nullptr, &ConfigFields::HeaderTitle},
    {nullptr, nullptr, nullptr, nullptr, &ConfigFields::BbsPath},
}};

const Member& MemberOf(const ConfigField& field) {
  return kMembers[static_cast<std::size_t>(&field - kConfigFields.data())];
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::uint16_t Unsigned16(const std::uint8_t* bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

const std::array<ConfigField, kConfigFieldCount> kConfigFields = {{
    {"BorderColour", 0, 2, Kind::kColour, 0},
    {"BorderAccentColour", 2, 2, Kind::kColour, 0},
    {"VersionColour", 4, 2, Kind::kColour, 0},
    {"TitleColour", 6, 2, Kind::kColour, 0},
    {"NumberColour", 8, 2, Kind::kColour, 0},
    {"NameColour", 10, 2, Kind::kColour, 0},
    {"LocationColour", 12, 2, Kind::kColour, 0},
    {"TimesColour", 14, 2, Kind::kColour, 0},
    {"LogOnColour", 16, 2, Kind::kColour, 0},
    {"LogOffColour", 18, 2, Kind::kColour, 0},
    {"LabelColour", 20, 2, Kind::kColour, 0},
    {"ValueColour", 22, 2, Kind::kColour, 0},
    {"TextColour", 24, 2, Kind::kColour, 0},
    {"ShowHandles", 26, 1, Kind::kShowHandles, 0},
    {"HighestSpeed", 27, 2, Kind::kSpeed, 0},
    {"LowestSpeed", 29, 2, Kind::kSpeed, 0},
    {"HeaderTitle", 31, 1 + kHeaderTitleRoom, Kind::kText, kHeaderTitleRoom},
    {"BbsPath", 51, 1 + kBbsPathRoom, Kind::kText, kBbsPathRoom},
}};

const ConfigField* FindConfigField(std::string_view name) {
  for (const ConfigField& field : kConfigFields) {
    if (SameName(field.name, name)) return &field;
  }
  return nullptr;
}

std::int32_t ConfigNumber(const ConfigFields& config, const ConfigField& field) {
  const Member& m = MemberOf(field);
  if (m.colour) return config.*m.colour;
  if (m.character) return config.*m.character;
  if (m.speed) return config.*m.speed;
  return 0;
}

void SetConfigNumber(ConfigFields& config, const ConfigField& field, std::int32_t value) {
  const Member& m = MemberOf(field);
  if (m.colour) config.*m.colour = static_cast<std::int16_t>(value);
  if (m.character) config.*m.character = static_cast<std::uint8_t>(value);
  if (m.speed) config.*m.speed = static_cast<std::uint16_t>(value);
}

std::string ConfigText(const ConfigFields& config, const ConfigField& field) {
  const Member& m = MemberOf(field);
  if (m.title) return (config.*m.title).str();
  if (m.path) return (config.*m.path).str();
  return {};
}

void SetConfigText(ConfigFields& config, const ConfigField& field, std::string_view text) {
  const Member& m = MemberOf(field);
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
  for (std::size_t i = 0; i < kConfigColourCount; ++i) colours[i] = c.*kMembers[i].colour;
  return colours;
}
