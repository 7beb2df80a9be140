#pragma once

#include <array>
#include <string>

#include "settings/config_record.h"

// The configuration the session runs with, read from BRINVALE.CFG in the
// current directory, and the drop path it is read beside.

extern ConfigFields ConfigRecord;
extern std::string DropPath;
// The code character of each of the thirteen configured colours.
extern std::array<std::string, 13> ColourCodes;

// Reads the configuration at start-up, with its messages to the sysop.
void ReadConfig();
// Reads the configuration again without a word; true when a whole record was
// read (the record is then replaced), false when it was left as it was.
bool RereadConfig();

// Turns the thirteen configured colour numbers into their code characters.
void BuildColourCodes();
