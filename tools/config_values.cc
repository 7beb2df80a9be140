#include "tools/config_values.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "codepage/ascii.h"
#include "codepage/cp437.h"
#include "kit/nearest_name.h"
#include "reports/call_figures.h"

namespace {

// A colour name as typed, in the form the table keeps: lower case, words
// joined by hyphens whichever separator was used, and "gray" as "grey".
std::string NormalColourName(std::string_view text) {
  std::string name;
  for (char c : text) {
    if (c == ' ' || c == '_' || c == '-') {
      if (!name.empty() && name.back() != '-') name += '-';
    } else {
      name += codepage::AsciiLower(c);
    }
  }
  if (name.starts_with("light") && name.size() > 5 && name[5] != '-') name.insert(5, "-");
  if (name.starts_with("dark") && name.size() > 4 && name[4] != '-') name.insert(4, "-");
  if (name.ends_with("gray")) name.replace(name.size() - 4, 4, "grey");
  // Plain grey is the PC's ordinary text colour.
  if (name == "grey") name = "light-grey";
  return name;
}

// A whole decimal number and nothing else; no sign, no blanks.
bool ReadNumber(std::string_view text, std::int64_t& number) {
  // Nine digits reach 999999999 at most, which also fits the 32-bit fields. Leading zeros count
  // towards the nine.
  if (text.empty() || text.size() > 9) return false;
  // from_chars would accept a minus sign and would stop quietly at the first character that is no
  // digit, so both are ruled out here.
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string Quoted(const ConfigField& field, std::string_view value) {
  return std::string(field.name) + "=" + std::string(value);
}

// Tries the value as a number first and as a name second. The name's place in kColourNames is its
// number, so "light-cyan" gives 11; -1 marks a name that was not found.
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
  // Only a typed number can get this far above 15, since the name table ends there.
  if (number > 15) {
    return Quoted(field, value) + ": a colour is 0 to 15 (16 and above do not show as a colour)";
  }
  SetConfigNumber(config, field, static_cast<std::int32_t>(number));
  return {};
}

std::string AssignShowHandles(ConfigFields& config, const ConfigField& field,
                              std::string_view value) {
  const std::string word = codepage::AsciiLower(value);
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

// Checks this one speed alone. Whether it is in order with the other end of the range is left to
// CheckSpeeds, so the two can be assigned in either order.
std::string AssignSpeed(ConfigFields& config, const ConfigField& field, std::string_view value) {
  std::int64_t number = -1;
  if (!ReadNumber(value, number) || number > 65535) {
    return Quoted(field, value) + ": a speed is a whole number of bits per second, 0 to 65535";
  }
  SetConfigNumber(config, field, static_cast<std::int32_t>(number));
  return {};
}

// The first character of UTF-8 text that code page 437 lacks, as the sysop
// typed it and by its code point; empty when every one is there.
std::string MissingCharacter(std::string_view value) {
  // Converts one character at a time to code page 437 and back; the first that does not return
  // unchanged is the one reported.
  std::size_t i = 0;
  while (i < value.size()) {
    const auto lead = static_cast<unsigned char>(value[i]);
    // The lead byte tells how many bytes the character takes, such as 2 for C3 A9. A stray
    // continuation byte counts as one character, so the loop still moves on.
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 1;
    // Text cut off in the middle of a character must not make the loop below read past its end.
    length = std::min(length, value.size() - i);
    std::string_view character = value.substr(i, length);
    std::string bytes = codepage::Cp437(character);
    if (codepage::Cp437ToUtf8(bytes) != character) {
      // The mask strips the length bits from the lead byte, and each later byte adds six bits. For
      // E2 82 AC, E2 & 0F is 2, then 82 makes it 0x82 and AC makes it 0x20AC, shown as U+20AC.
      std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
      for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(character[k]) & 0x3Fu);
      }
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
      return "\"" + std::string(character) + "\" (" + hex + ")";
    }
    i += length;
  }
  return {};
}

// The door writers' code characters; any other after a backtick selects no
// colour and shows as text.
constexpr std::string_view kCodeCharacters = "0123456789^!@#$%";

// The ways to a directory whose name is too long for BbsPath.
std::string ShortPathHint(const std::string& path) {
  // The mapped directory is shown without its closing separators, so "/home/bbs/" gives
  // --drive=E:/home/bbs. The size test keeps a lone "/" from becoming empty.
  std::string mapped = path;
  while (mapped.size() > 1 && (mapped.ends_with('/') || mapped.ends_with('\\'))) mapped.pop_back();
  const std::string drive = path.starts_with('/') ? "brinvale --drive=E:" + mapped
                                                  : "brinvale --drive=E:DIR (DIR its directory)";
  return "give it relative to the directory the door starts in (as ../bbs/), or map a drive "
         "letter to it and give the letter: BbsPath=E:\\ with " +
         drive;
}

// Works on the code page 437 bytes, because those are what the record stores and what its room is
// measured in: "é" takes two bytes on the command line but one here. Characters are checked first,
// since the later checks rely on a faithful conversion. Nothing is stored until every check has
// passed.
std::string AssignText(ConfigFields& config, const ConfigField& field, std::string_view value) {
  std::string bytes = codepage::Cp437(value);
  if (codepage::Cp437ToUtf8(bytes) != value) {
    return Quoted(field, value) + ": holds " + MissingCharacter(value) +
           ", a character that the PC character set (code page 437) does not have";
  }
  bool title = field.name == "HeaderTitle";
  if (title) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '`') continue;
      // The end of the text is tested first, so a closing backtick is refused without looking at a
      // byte after it.
      if (i + 1 == bytes.size() || kCodeCharacters.find(bytes[i + 1]) == std::string_view::npos) {
        // Messages are UTF-8, so the offending bytes are converted back before they are shown.
        const std::string code = codepage::Cp437ToUtf8(bytes.substr(i, 2));
        return Quoted(field, value) + ": " + code +
               " is no colour code; a backtick takes one of 0-9 ^ ! @ # $ % after it";
      }
      ++i;
    }
  }
  if (title && bytes.size() > field.room) {
    return Quoted(field, value) + ": " + std::to_string(bytes.size()) + " bytes, at most " +
           std::to_string(field.room) + " fit (colour codes count: each takes 2 bytes)";
  }
  if (!title) {
    // The door puts the file's name straight after the path, so it needs its
    // separator; the one the path already uses is the one it lacks.
    std::string whole(value);
    // An empty path has no separator either, so it is refused as well.
    const bool lacking = !bytes.ends_with('\\') && !bytes.ends_with('/');
    if (lacking) {
      // "../bbs" gets a slash; "C:\BBS", "bbs" and a path that mixes both kinds get a backslash.
      whole +=
          value.find('/') != std::string_view::npos && value.find('\\') == std::string_view::npos
              ? '/'
              : '\\';
    }
    // The missing separator is counted in. A path that fills the room exactly without one is thus
    // reported as too long, and the completed form suggested below is sure to fit.
    const std::size_t size = bytes.size() + (lacking ? 1 : 0);
    if (size > field.room) {
      return Quoted(field, value) + ": " + std::to_string(size) + " bytes" +
             (lacking ? " with the separator it needs at its end" : "") + ", at most " +
             std::to_string(field.room) + " fit; " + ShortPathHint(whole);
    }
    // The path is not completed silently: the value is refused and the message gives the full
    // assignment to type instead.
    if (lacking) {
      return Quoted(field, value) +
             ": must end in a backslash or a slash, since the door puts \"lastcall.bbs\" "
             "straight after it: " +
             Quoted(field, whole);
    }
  }
  SetConfigText(config, field, bytes);
  return {};
}

}  // namespace

std::string_view ColourName(std::int32_t number) {
  // Must precede the cast, which would turn a negative number into a huge index.
  if (number < 0 || number > 15) return {};
  return kColourNames[static_cast<std::size_t>(number)];
}

// A new kind needs its own case here: without one it would reach the last return, whose empty text
// tells the caller that the value was taken.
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

namespace {

// The American spelling read as the British one the fields are named in.
std::string BritishName(std::string_view typed) {
  std::string name = codepage::AsciiLower(typed);
  for (std::size_t at = 0; (at = name.find("color", at)) != std::string::npos; at += 6) {
    name.insert(at + 4, "u");
  }
  return name;
}

}  // namespace

// The name is looked up as typed first, and respelt only when that finds nothing.
const ConfigField* FieldNamed(std::string_view typed) {
  if (const ConfigField* field = FindConfigField(typed)) return field;
  return FindConfigField(BritishName(typed));
}

std::string_view NearestFieldName(std::string_view typed) {
  std::vector<std::string_view> names;
  for (const ConfigField& field : kConfigFields) names.push_back(field.name);
  // Comparing the British form keeps an American spelling from counting as a typing mistake.
  return NearestName(BritishName(typed), names);
}

std::vector<std::string_view> HiddenSpeedItems(const ConfigFields& config) {
  // Three items a row from row 4, and "New Users:" written on row 9 from
  // column 3 covers the left place of that row: the sixteenth item shown.
  constexpr std::size_t kCoveredItem = 16;
  std::vector<std::string_view> hidden;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < kSpeedItemCount; ++i) {
    if (!SpeedItemShown(i, config)) continue;
    // Only shown items take a place, so the count skips the others. Items 13 to 15 fill row 8 and
    // the 16th opens row 9; the 17th and 18th stand further right and are not reported. The list
    // therefore holds one label at most.
    if (++shown == kCoveredItem) hidden.push_back(kSpeedItems[i].label);
  }
  return hidden;
}

std::string HiddenSpeedWarning(const ConfigFields& config) {
  std::vector<std::string_view> hidden = HiddenSpeedItems(config);
  if (hidden.empty()) return {};
  std::string labels;
  for (std::string_view label : hidden) labels += (labels.empty() ? "" : ", ") + std::string(label);
  return "LowestSpeed " + std::to_string(config.LowestSpeed) + " to HighestSpeed " +
         std::to_string(config.HighestSpeed) +
         " puts a sixth row of speeds on the statistics screen, where \"New Users:\" is "
         "written over " +
         labels + "; a range of at most 14 speeds (such as 2400 to 38400) shows them all";
}

std::string CheckSpeeds(const ConfigFields& config) {
  // Equal ends are allowed and make a range of a single speed.
  if (config.LowestSpeed <= config.HighestSpeed) return {};
  return "LowestSpeed " + std::to_string(config.LowestSpeed) + " is above HighestSpeed " +
         std::to_string(config.HighestSpeed) + ": the statistics screen would list no speed at all";
}

// These values bypass AssignField, so they have to keep its rules themselves: colours from 0 to
// 15, a capital Y or N, text in code page 437, and a path that ends in its separator.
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
  // Every speed of this range fits above the "New Users:" line.
  c.HighestSpeed = 38400;
  c.LowestSpeed = 2400;
  c.HeaderTitle = "Today's Callers";
  c.BbsPath = ".\\";
  return c;
}
