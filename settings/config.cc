#include "settings/config.h"

#include <cstddef>
#include <cstdint>

#include "platform/files/files.h"
#include "platform/seam/seam.h"
#include "settings/code_text.h"

ConfigFields ConfigRecord;
std::string DropPath;
std::array<std::string, 13> ColourCodes;

namespace {

// Reads up to one whole record; returns how many bytes the file gave, or -1
// when it could not be opened.
long ReadRecordBytes(std::uint8_t (&record)[kConfigRecordSize]) {
  platform::InputFile file;
  if (!file.Open(kConfigFileName)) return -1;
  platform::Result<std::size_t> got = file.Read(record, sizeof record);
  if (!got) return -1;
  return static_cast<long>(*got);
}

// The message on the sysop's screen, and what was found and what to do in the
// log and below the screen at the end.
void AskForEnter(std::string_view message, const std::string& detail, platform::LogLevel level) {
  page::TextPage& page = platform::Page();
  page.WriteLine(message);
  page.WriteLine("Press Enter");
  platform::ShowForSysop(message);
  platform::LogForSysop(std::string(message) + " -- " + detail, level);
  platform::HintAtExit(platform::MessagePrefix() + detail);
  platform::TheKeyboard().ReadLine();
}

}  // namespace

void ReadConfig() {
  if (!FileExists(kConfigFileName)) {
    // A file that is there but read-only is the sysop's to open up: init
    // would refuse to replace it.
    const bool there = platform::FindFile(kConfigFileName).has_value();
    AskForEnter("Cannot Find BRINVALE.CFG. Run The Config Program.",
                platform::WhyNotOpened(kConfigFileName, true) +
                    (there ? "" : "; brinvale-config init makes one"),
                platform::LogLevel::kError);
    platform::EndProcess(1);
  }
  std::uint8_t record[kConfigRecordSize] = {};
  long got = ReadRecordBytes(record);
  ConfigRecord = DecodeConfig(std::string_view(reinterpret_cast<const char*>(record),
                                               got > 0 ? static_cast<std::size_t>(got) : 0));
  if (got != static_cast<long>(kConfigRecordSize)) {
    std::string name = platform::FindFile(kConfigFileName).value_or(std::string(kConfigFileName));
    std::string found = got < 0 ? name + " could not be read"
                                : name + " is " + std::to_string(got) + " bytes, expected " +
                                      std::to_string(kConfigRecordSize);
    AskForEnter("Incorrect Config File version.  Run The Config Program",
                // init keeps a file that is there; --force is what replaces it.
                found +
                    "; brinvale-config init --force writes a whole one (brinvale-config "
                    "show tells what this one holds)",
                platform::LogLevel::kWarning);
  }
}

bool RereadConfig() {
  std::uint8_t record[kConfigRecordSize] = {};
  if (ReadRecordBytes(record) != static_cast<long>(kConfigRecordSize)) return false;
  ConfigRecord =
      DecodeConfig(std::string_view(reinterpret_cast<const char*>(record), sizeof record));
  return true;
}

void BuildColourCodes() {
  static constexpr const char* kTwoDigitCodes[6][2] = {{"10", "^"}, {"11", "!"}, {"12", "@"},
                                                       {"13", "#"}, {"14", "$"}, {"15", "%"}};
  std::array<std::int16_t, 13> colours = ConfigColours(ConfigRecord);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    ColourCodes[k] = NumberText(colours[k]);
    for (const auto& pair : kTwoDigitCodes) {
      if (ColourCodes[k] == pair[0]) ColourCodes[k] = pair[1];
    }
  }
}
