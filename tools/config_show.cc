/*
 * Builds the printed report on a configuration from its raw bytes. DescribeConfig decodes the
 * bytes once, then walks the field table: a field's kind decides how its value is worded, and text
 * fields may add notes. Values come from the decoded record, but the raw bytes are still needed
 * for a text's length byte and to tell a stored zero from a missing one. Checks that span several
 * fields come last. The helpers share no state and only return strings or add to the caller's
 * notes.
 */
#include "tools/config_show.h"

#include <cstdint>
#include <vector>

#include "codepage/cp437.h"
#include "settings/config_record.h"
#include "tools/config_values.h"

namespace {

// Pads but never cuts: a text longer than `width` comes back whole, with no blank after it.
std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return padded;
}

std::string Plural(std::size_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// The door writers' code characters, colour 0 to 15 in order.
constexpr std::string_view kCodeCharacters = "0123456789^!@#$%";

// The colour codes of a text, each with the colour it selects.
std::string CodesOf(std::string_view text) {
  std::string codes;
  // Stopping one short of the end keeps text[i + 1] in range, so a lone backtick at the end is not
  // listed. A backtick followed by ! gives colour 11, the place of ! in kCodeCharacters.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '`') continue;
    std::size_t colour = kCodeCharacters.find(text[i + 1]);
    if (!codes.empty()) codes += ", ";
    codes += codepage::Cp437ToUtf8(text.substr(i, 2)) + " ";
    codes += colour == std::string_view::npos
                 ? std::string("no colour")
                 : std::string(ColourName(static_cast<std::int32_t>(colour)));
    // Steps over the code character, so two backticks in a row are one pair with no colour and the
    // second starts no code of its own.
    ++i;
  }
  return codes;
}

std::string WithoutCodes(std::string_view text) {
  std::string visible;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      ++i;
      continue;
    }
    visible += text[i];
  }
  return visible;
}

std::string ColourValue(std::int32_t number) {
  std::string_view name = ColourName(number);
  std::string text = std::to_string(number);
  if (text.size() < 2) text.insert(0, " ");
  if (!name.empty()) return text + " " + std::string(name);
  return text + " (not a colour: 0 to 15)";
}

std::string ShowHandlesValue(std::int32_t byte) {
  if (byte == 'Y') return "Y (callers listed by handle)";
  if (byte == 'N') return "N (callers listed by name)";
  // A blank would not be visible, so 32 is shown as "byte 32", like the control codes and the
  // values from 127 up.
  std::string shown = byte > 32 && byte < 127 ? std::string(1, static_cast<char>(byte))
                                              : "byte " + std::to_string(byte);
  return shown + " (neither Y nor N: the name column stays empty)";
}

// The first line of a text's description; its notes, one per line, go to
// `notes`.
std::string TextValue(const ConfigField& field, std::string_view text, std::uint8_t lengthByte,
                      std::vector<std::string>& notes) {
  std::string value = "\"" + codepage::Cp437ToUtf8(text) + "\" (" + std::to_string(text.size()) +
                      " of " + std::to_string(field.room) + " bytes";
  // With room for 19 bytes and a length byte of 25, the line adds that the byte says 25 and the
  // door reads 19.
  if (lengthByte > field.room) {
    value += "; its length byte says " + std::to_string(lengthByte) + ", the door reads " +
             std::to_string(field.room);
  }
  value += ")";
  std::string codes = CodesOf(text);
  if (!codes.empty()) {
    notes.push_back("shows \"" + codepage::Cp437ToUtf8(WithoutCodes(text)) + "\"; colour codes " +
                    codes);
  }
  if (field.name == "BbsPath" && !text.ends_with('\\') && !text.ends_with('/')) {
    notes.push_back("no trailing backslash: the door will not find lastcall.bbs there");
  }
  return value;
}

std::string SizeLine(std::string_view fileName, std::size_t size) {
  std::string line = std::string(fileName) + ": " + Plural(size, "byte");
  if (size == kConfigRecordSize) return line + ", one whole record.\n";
  if (size > kConfigRecordSize) {
    return line + "; the door reads the first " + std::to_string(kConfigRecordSize) +
           " and ignores the " + Plural(size - kConfigRecordSize, "byte") +
           " after them, which set keeps.\n";
  }
  return line + ", " + std::to_string(kConfigRecordSize - size) + " short of the " +
         std::to_string(kConfigRecordSize) +
         "-byte record.\n"
         "The door says \"Incorrect Config File version\" and reads the missing bytes as zero.\n"
         "Setting a field that lies past byte " +
         std::to_string(size) + " extends the file to " + std::to_string(kConfigRecordSize) +
         " bytes (zero bytes up to that field).\n";
}

}  // namespace

std::string DescribeConfig(std::string_view fileName, std::string_view bytes) {
  ConfigFields config = DecodeConfig(bytes);
  std::string out = SizeLine(fileName, bytes.size()) + "\n";
  for (const ConfigField& field : kConfigFields) {
    std::string value;
    std::vector<std::string> notes;
    switch (field.kind) {
      case ConfigFieldKind::kColour:
        value = ColourValue(ConfigNumber(config, field));
        break;
      case ConfigFieldKind::kShowHandles:
        value = ShowHandlesValue(ConfigNumber(config, field));
        break;
      case ConfigFieldKind::kSpeed:
        value = std::to_string(ConfigNumber(config, field));
        break;
      case ConfigFieldKind::kText: {
        // The stated length is taken from the file's own byte, as the text alone cannot show that
        // it was too large. The bound check keeps a short file from being read past its end.
        auto lengthByte = static_cast<std::uint8_t>(
            field.offset < bytes.size() ? static_cast<unsigned char>(bytes[field.offset]) : 0);
        value = TextValue(field, ConfigText(config, field), lengthByte, notes);
        break;
      }
    }
    if (field.offset >= bytes.size()) {
      value += "  [not in the file: the door reads zero]";
      // Notes would describe the zeros read in place of the field, such as an empty path without
      // its backslash, so they are dropped.
      notes.clear();
    } else if (field.offset + field.size > bytes.size()) {
      // With 12 bytes in the file, a field of 4 bytes at offset 10 has only 2 of its 4.
      value += "  [only " + std::to_string(bytes.size() - field.offset) + " of its " +
               std::to_string(field.size) + " bytes are in the file: the rest read as zero]";
    }
    out += Padded(field.name, 20) + value + "\n";
    out += std::string(20, ' ') + "(" + std::string(FieldMeaning(field)) + ")\n";
    for (const std::string& note : notes) out += std::string(20, ' ') + note + "\n";
  }
  if (std::string speeds = CheckSpeeds(config); !speeds.empty()) out += "\nNote: " + speeds + ".\n";
  if (std::string hidden = HiddenSpeedWarning(config); !hidden.empty()) {
    out += "\nWarning: " + hidden + ".\n";
  }
  return out;
}
