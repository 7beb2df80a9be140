#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/config_record.h"

// The words brinvale-config reads and writes a configuration in: colour
// names, field values from the command line and their checks.

inline constexpr std::array<std::string_view, 16> kColourNames = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light-grey",    "dark-grey", "light-blue", "light-green", "light-cyan",
    "light-red", "light-magenta", "yellow",    "white"};

// The name of a colour number 0 to 15; empty for any other number.
std::string_view ColourName(std::int32_t number);

// Sets one field from its text on the command line (UTF-8). Returns the empty
// text when the value was taken, otherwise a message that names the field and
// the value and says what would be right.
std::string AssignField(ConfigFields& config, const ConfigField& field, std::string_view value);

// The checks that span fields, for the fields a command changed. Empty when
// the record may be written.
std::string CheckSpeeds(const ConfigFields& config);

// The record a new configuration starts from.
ConfigFields DefaultConfig();
