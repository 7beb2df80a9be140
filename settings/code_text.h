#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Colour-code text: a backtick and a code character switch the colour.
void CodeWrite(std::string_view text);
void CodeWriteLn(std::string_view text);
void LocalCodeWriteLn(std::string_view text);
std::string StripCodes(std::string_view text);

// The small text and file routines the configuration's texts are handled by.
std::string ExtractWord(std::string_view text, char delimiter, int field);
bool FileExists(std::string_view name);
std::string NumberText(std::int32_t value);
std::string UpperText(std::string_view text);
