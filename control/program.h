#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/text.h"

// The program's settings, made by the sysop with the configuration program
// and read from a packed 67-byte little-endian record.
inline constexpr std::size_t kConfigRecordSize = 67;
inline constexpr std::string_view kConfigFileName = "BRINVALE.CFG";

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
  BoundedText<19> HeaderTitle;
  BoundedText<15> BbsPath;
};

// Decodes as many whole fields as the bytes hold; the rest read as zero, as
// a record that a short file only partly filled.
ConfigFields DecodeConfig(std::string_view bytes);
// The thirteen colour numbers in record order.
std::array<std::int16_t, 13> ConfigColours(const ConfigFields& config);

extern ConfigFields ConfigRecord;
extern std::string DropPath;
extern std::array<std::string, 13> ColourCodes;

// Reads the configuration at start-up, with its messages to the sysop.
void ReadConfig();
// Reads the configuration again without a word; true when a whole record was
// read (the record is then replaced), false when it was left as it was.
bool RereadConfig();

// Colour-code text: a backtick and a code character switch the colour.
void CodeWrite(std::string_view text);
void CodeWriteLn(std::string_view text);
void LocalCodeWriteLn(std::string_view text);
std::string StripCodes(std::string_view text);
std::string ExtractWord(std::string_view text, char delimiter, int field);
bool FileExists(std::string_view name);
std::string NumberText(std::int32_t value);
std::string UpperText(std::string_view text);
