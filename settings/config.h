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

// What the start-up's read of the configuration found.
enum class ConfigFound {
  kWhole,    // a whole record, now in ConfigRecord
  kMissing,  // no file that opens for reading and writing; ConfigRecord as it was
  kShort,    // less than a record, or a read that failed: ConfigRecord holds what was read
};
struct ConfigReading {
  ConfigFound found;
  long bytes;  // what the file gave; -1 when it could not be opened or read
};

// Reads the configuration at start-up into ConfigRecord, saying nothing: what
// the sysop is told of a file that is missing or short is the program's.
ConfigReading ReadConfigRecord();

// Reads the configuration again without a word; true when a whole record was
// read (the record is then replaced), false when it was left as it was.
bool RereadConfig();

// Turns the thirteen configured colour numbers into their code characters.
void BuildColourCodes();
