#include <cstring>

#include "control/program.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

std::int16_t Signed16(const std::uint8_t* bytes, std::size_t offset) {
  return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint16_t Unsigned16(const std::uint8_t* bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// A length byte and room for `width` characters; a length beyond the room is
// cut to it.
std::string Text(const std::uint8_t* bytes, std::size_t offset, std::size_t width) {
  std::size_t length = bytes[offset] < width ? bytes[offset] : width;
  return std::string(reinterpret_cast<const char*>(bytes + offset + 1), length);
}

// Reads up to one whole record; returns how many bytes the file gave, or -1
// when it could not be opened.
long ReadRecordBytes(std::uint8_t (&record)[kConfigRecordSize]) {
  platform::InputFile file;
  if (file.Open(kConfigFileName) != 0) return -1;
  int error = 0;
  std::size_t got = file.Read(record, sizeof record, error);
  if (error != 0) return -1;
  return static_cast<long>(got);
}

void AskForEnter(std::string_view message) {
  platform::TextPage& page = platform::Page();
  page.WriteLine(message);
  page.WriteLine("Press Enter");
  platform::NoteForSysop(message);
  platform::TheKeyboard().ReadLine();
}

}  // namespace

ConfigFields DecodeConfig(std::string_view bytes) {
  std::uint8_t record[kConfigRecordSize] = {};
  std::memcpy(record, bytes.data(), bytes.size() < sizeof record ? bytes.size() : sizeof record);
  ConfigFields c;
  std::int16_t* colours[13] = {
      &c.BorderColour, &c.BorderAccentColour, &c.VersionColour, &c.TitleColour, &c.NumberColour,
      &c.NameColour,   &c.LocationColour,     &c.TimesColour,   &c.LogOnColour, &c.LogOffColour,
      &c.LabelColour,  &c.ValueColour,        &c.TextColour};
  for (std::size_t i = 0; i < 13; ++i) *colours[i] = Signed16(record, i * 2);
  c.ShowHandles = record[26];
  c.HighestSpeed = Unsigned16(record, 27);
  c.LowestSpeed = Unsigned16(record, 29);
  c.HeaderTitle = Text(record, 31, 19);
  c.BbsPath = Text(record, 51, 15);
  return c;
}

std::array<std::int16_t, 13> ConfigColours(const ConfigFields& c) {
  return {c.BorderColour, c.BorderAccentColour, c.VersionColour, c.TitleColour, c.NumberColour,
          c.NameColour,   c.LocationColour,     c.TimesColour,   c.LogOnColour, c.LogOffColour,
          c.LabelColour,  c.ValueColour,        c.TextColour};
}

void ReadConfig() {
  if (!FileExists(kConfigFileName)) {
    AskForEnter("Cannot Find BRINVALE.CFG. Run The Config Program.");
    platform::EndProcess(1);
  }
  std::uint8_t record[kConfigRecordSize] = {};
  long got = ReadRecordBytes(record);
  ConfigRecord = DecodeConfig(std::string_view(reinterpret_cast<const char*>(record),
                                               got > 0 ? static_cast<std::size_t>(got) : 0));
  if (got != static_cast<long>(kConfigRecordSize)) {
    AskForEnter("Incorrect Config File version.  Run The Config Program");
  }
}

bool RereadConfig() {
  std::uint8_t record[kConfigRecordSize] = {};
  if (ReadRecordBytes(record) != static_cast<long>(kConfigRecordSize)) return false;
  ConfigRecord =
      DecodeConfig(std::string_view(reinterpret_cast<const char*>(record), sizeof record));
  return true;
}
