#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Colour-code text (CodeWrite, CodeWriteLn, LocalCodeWriteLn, StripCodes) is
// the door layer's, so that every door writes with it.
#include "door/door_text.h"

// The small text and file routines the configuration's texts are handled by.
std::string ExtractWord(std::string_view text, char delimiter, int field);
bool FileExists(std::string_view name);
std::string NumberText(std::int32_t value);
std::string UpperText(std::string_view text);
