/*
 * Keeps the program's shared configuration and fills it from the fixed-size record in
 * kConfigFileName. ReadConfigRecord decodes whatever the file gave, while RereadConfig replaces
 * ConfigRecord only when a whole record was read. BuildColourCodes has to run after a read, since
 * neither read updates ColourCodes.
 */
#include "settings/config.h"

#include <cstddef>
#include <cstdint>

#include "door/door.h"
#include "door/door_text.h"
#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "settings/paths.h"

ConfigFields ConfigRecord;
std::string DropPath;
std::array<std::string, 13> ColourCodes;

namespace {

// Reads up to one whole record; returns how many bytes the file gave, or -1
// when it could not be opened.
long ReadRecordBytes(std::uint8_t (&record)[kConfigRecordSize]) {
  platform::InputFile file;
  if (!file.Open(kConfigFileName)) return -1;
  // A longer file still counts as whole, as no more than one record is asked for.
  platform::Result<std::size_t> got = file.Read(record, sizeof record);
  if (!got) return -1;
  return static_cast<long>(*got);
}

}  // namespace

ConfigReading ReadConfigRecord() {
  if (!FileExists(kConfigFileName)) return {ConfigFound::kMissing, -1};
  std::uint8_t record[kConfigRecordSize] = {};
  long got = ReadRecordBytes(record);
  // A failed read (-1) is decoded as empty text, so ConfigRecord is replaced even when kShort is
  // returned.
  ConfigRecord = DecodeConfig(std::string_view(reinterpret_cast<const char*>(record),
                                               got > 0 ? static_cast<std::size_t>(got) : 0));
  if (got != static_cast<long>(kConfigRecordSize)) return {ConfigFound::kShort, got};
  return {ConfigFound::kWhole, got};
}

bool RereadConfig() {
  std::uint8_t record[kConfigRecordSize] = {};
  if (ReadRecordBytes(record) != static_cast<long>(kConfigRecordSize)) return false;
  ConfigRecord =
      DecodeConfig(std::string_view(reinterpret_cast<const char*>(record), sizeof record));
  return true;
}

void BuildColourCodes() {
  std::array<std::int16_t, 13> colours = ConfigColours(ConfigRecord);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    const char code = ColourCode(colours[k]);
    ColourCodes[k] = code != '\0' ? std::string(1, code) : IntToText(colours[k]);
  }
}
