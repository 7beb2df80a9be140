#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The field a sysop means by a name: any letter case, "Color" for "Colour".
// nullptr when none; then NearestFieldName gives the likeliest one meant, or
// empty when none is close.
const ConfigField* FieldNamed(std::string_view typed);
std::string_view NearestFieldName(std::string_view typed);

// The statistics screen's items that the speed range puts where the "New
// Users:" line is written over them, by their labels; empty when all show.
std::vector<std::string_view> HiddenSpeedItems(const ConfigFields& config);
// A warning line naming them, or empty.
std::string HiddenSpeedWarning(const ConfigFields& config);

// The record a new configuration starts from.
ConfigFields DefaultConfig();
