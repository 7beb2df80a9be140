/*
 * Defines, once, the settings, drop path and colour codes that every includer shares.
 */
#include "settings/program.h"

ConfigFields ConfigRecord;
std::string DropPath;
std::array<std::string, 13> ColourCodes;
