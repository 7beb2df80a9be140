#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/config_record.h"
#include "door/text.h"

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
