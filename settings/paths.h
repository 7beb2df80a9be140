#pragma once

#include <string>
#include <string_view>

// The routines the configured paths are handled by: the words of the drop
// path's DOS switch form, and whether a file at a path will do.
std::string ExtractWord(std::string_view text, char delimiter, int field);
bool FileExists(std::string_view name);
