#include "tools/config_values.h"

#include <charconv>

#include "codepage/cp437.h"

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A colour name as typed, in the form the table keeps: lower case, words
// joined by hyphens whichever separator was used, and "gray" as "grey".
std::string NormalColourName(std::string_view text) {
  std::string name;
  for (char c : text) {
    if (c == ' ' || c == '_' || c == '-') {
      if (!name.empty() && name.back() != '-') name += '-';
    } else {
      name += Lower(c);
    }
  }
  if (name.starts_with("light") && name.size() > 5 && name[5] != '-') name.insert(5, "-");
  if (name.starts_with("dark") && name.size() > 4 && name[4] != '-') name.insert(4, "-");
  if (name.ends_with("gray")) name.replace(name.size() - 4, 4, "grey");
  return name;
}

// A whole decimal number and nothing else; no sign, no blanks.
bool ReadNumber(std::string_view text, std::int64_t& number) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string Quoted(const ConfigField& field, std::string_view value) {
  return std::string(field.name) + "=" + std::string(value);
}

std::string AssignColour(ConfigFields& config, const ConfigField& field, std::string_view value) {
  std::int64_t number = -1;
  if (!ReadNumber(value, number)) {
    std::string name = NormalColourName(value);
    for (std::size_t i = 0; i < kColourNames.size(); ++i) {
      if (kColourNames[i] == name) number = static_cast<std::int64_t>(i);
    }
    if (number < 0) {
      return Quoted(field, value) + ": not a colour; give 0 to 15 or a name such as light-cyan " +
             "(see brinvale-config --help)";
    }
  }
  if (number > 15) {
    return Quoted(field, value) + ": a colour is 0 to 15 (16 and above do not show as a colour)";
  }
  SetConfigNumber(config, field, static_cast<std::int32_t>(number));
  return {};
}

std::string AssignShowHandles(ConfigFields& config, const ConfigField& field,
                              std::string_view value) {
  std::string word;
  for (char c : value) word += Lower(c);
  // Stored in capitals whatever was typed: the door lists nobody for 'y'.
  if (word == "y" || word == "yes") {
    SetConfigNumber(config, field, 'Y');
  } else if (word == "n" || word == "no") {
    SetConfigNumber(config, field, 'N');
  } else {
    return Quoted(field, value) + ": give Y to list callers by handle or N to list them by name";
  }
  return {};
}

std::string AssignSpeed(ConfigFields& config, const ConfigField& field, std::string_view value) {
  std::int64_t number = -1;
  if (!ReadNumber(value, number) || number > 65535) {
    return Quoted(field, value) + ": a speed is a whole number of bits per second, 0 to 65535";
  }
  SetConfigNumber(config, field, static_cast<std::int32_t>(number));
  return {};
}

std::string AssignText(ConfigFields& config, const ConfigField& field, std::string_view value) {
  std::string bytes = platform::Cp437(value);
  if (platform::Cp437ToUtf8(bytes) != value) {
    return Quoted(field, value) +
           ": holds a character that the PC character set (code page 437) does not have";
  }
  bool title = field.name == "HeaderTitle";
  if (bytes.size() > field.room) {
    return Quoted(field, value) + ": " + std::to_string(bytes.size()) + " bytes, at most " +
           std::to_string(field.room) + " fit" +
           (title ? " (colour codes count: each takes 2 bytes)" : "");
  }
  if (!title && !bytes.ends_with('\\') && !bytes.ends_with('/')) {
    return Quoted(field, value) +
           ": must end in a backslash, as .\\ or C:\\RA\\ do, since the door puts "
           "\"lastcall.bbs\" straight after it";
  }
  SetConfigText(config, field, bytes);
  return {};
}

}  // namespace

std::string_view ColourName(std::int32_t number) {
  if (number < 0 || number > 15) return {};
  return kColourNames[static_cast<std::size_t>(number)];
}

std::string AssignField(ConfigFields& config, const ConfigField& field, std::string_view value) {
  switch (field.kind) {
    case ConfigFieldKind::kColour:
      return AssignColour(config, field, value);
    case ConfigFieldKind::kShowHandles:
      return AssignShowHandles(config, field, value);
    case ConfigFieldKind::kSpeed:
      return AssignSpeed(config, field, value);
    case ConfigFieldKind::kText:
      return AssignText(config, field, value);
  }
  return {};
}

std::string CheckSpeeds(const ConfigFields& config) {
  if (config.LowestSpeed <= config.HighestSpeed) return {};
  return "LowestSpeed " + std::to_string(config.LowestSpeed) + " is above HighestSpeed " +
         std::to_string(config.HighestSpeed) + ": the statistics screen would list no speed at all";
}

ConfigFields DefaultConfig() {
  ConfigFields c;
  c.BorderColour = 9;         // light blue
  c.BorderAccentColour = 11;  // light cyan
  c.VersionColour = 15;       // white
  c.TitleColour = 14;         // yellow
  c.NumberColour = 7;         // light grey
  c.NameColour = 15;          // white
  c.LocationColour = 10;      // light green
  c.TimesColour = 14;         // yellow
  c.LogOnColour = 11;         // light cyan
  c.LogOffColour = 13;        // light magenta
  c.LabelColour = 11;         // light cyan
  c.ValueColour = 15;         // white
  c.TextColour = 7;           // light grey
  c.ShowHandles = 'N';
  c.HighestSpeed = 64000;
  c.LowestSpeed = 1200;
  c.HeaderTitle = "Today's Callers";
  c.BbsPath = ".\\";
  return c;
}
