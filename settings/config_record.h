#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/text.h"

// The program's settings, made by the sysop with brinvale-config and read
// from a packed 67-byte little-endian record. The door and the configuration
// program both go through the field table below, so they cannot disagree on
// where a field lies.
inline constexpr std::size_t kConfigRecordSize = 67;
inline constexpr std::string_view kConfigFileName = "BRINVALE.CFG";
inline constexpr std::size_t kConfigColourCount = 13;
inline constexpr std::size_t kHeaderTitleRoom = 19;
inline constexpr std::size_t kBbsPathRoom = 15;

struct ConfigFields {
  std::int16_t BorderColour = 0;
  std::int16_t BorderAccentColour = 0;
  std::int16_t VersionColour = 0;
  std::int16_t TitleColour = 0;
  std::int16_t NumberColour = 0;
  std::int16_t NameColour = 0;
  std::int16_t LocationColour = 0;
  std::int16_t TimesColour = 0;
  std::int16_t LogOnColour = 0;
  std::int16_t LogOffColour = 0;
  std::int16_t LabelColour = 0;
  std::int16_t ValueColour = 0;
  std::int16_t TextColour = 0;
  std::uint8_t ShowHandles = 0;
  std::uint16_t HighestSpeed = 0;
  std::uint16_t LowestSpeed = 0;
  BoundedText<kHeaderTitleRoom> HeaderTitle;
  BoundedText<kBbsPathRoom> BbsPath;
};

enum class ConfigFieldKind { kColour, kShowHandles, kSpeed, kText };

// Where a field lives in ConfigFields; exactly one member is set, and its
// type tells how the field's bytes are read.
struct ConfigMember {
  std::int16_t ConfigFields::*colour = nullptr;
  std::uint8_t ConfigFields::*character = nullptr;
  std::uint16_t ConfigFields::*speed = nullptr;
  BoundedText<kHeaderTitleRoom> ConfigFields::*title = nullptr;
  BoundedText<kBbsPathRoom> ConfigFields::*path = nullptr;
};

// One field of the record, all that is told of it in one row: its name,
// where its bytes lie, which member holds it and what it is for (as the
// configuration program shows it).
struct ConfigField {
  std::string_view name;
  std::size_t offset;
  std::size_t size;  // bytes in the record, a text's length byte included
  ConfigFieldKind kind;
  std::size_t room;  // characters a text can hold; 0 for a number
  ConfigMember member;
  std::string_view meaning;
};

inline constexpr std::size_t kConfigFieldCount = 18;
extern const std::array<ConfigField, kConfigFieldCount> kConfigFields;

// The field of that name, without regard to letter case; nullptr when none.
const ConfigField* FindConfigField(std::string_view name);

// Decodes a record from the bytes that a file held. Bytes past the record are
// ignored; bytes missing from a short file read as zero, as the door reads a
// record that the file only partly filled. A length byte beyond its field's
// room is cut to the room.
ConfigFields DecodeConfig(std::string_view bytes);
// The whole 67-byte record; the unused room of a text is zero.
std::string EncodeConfig(const ConfigFields& config);
// Writes one field's bytes into a record, growing it with zero bytes when it
// is too short to hold the field; every other byte stays as it was.
void EncodeConfigField(const ConfigFields& config, const ConfigField& field, std::string& bytes);

// A number field's value (a colour, ShowHandles' byte, a speed).
std::int32_t ConfigNumber(const ConfigFields& config, const ConfigField& field);
// Stores a number, cut to the field's width as the record would hold it.
void SetConfigNumber(ConfigFields& config, const ConfigField& field, std::int32_t value);
// A text field's characters (code page 437).
std::string ConfigText(const ConfigFields& config, const ConfigField& field);
// Stores a text, cut to the field's room.
void SetConfigText(ConfigFields& config, const ConfigField& field, std::string_view text);

// The thirteen colour numbers in record order.
std::array<std::int16_t, kConfigColourCount> ConfigColours(const ConfigFields& config);
