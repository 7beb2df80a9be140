#include "codepage/cp437.h"

#include <array>
#include <optional>

namespace codepage {
namespace {

constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Decodes one UTF-8 sequence at text[i]; a malformed byte stands for itself.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= text.size()) {
    ++i;
    return lead;
  }
  char32_t code = lead & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k) code = (code << 6) | (byte(i + k) & 0x3Fu);
  i += extra + 1;
  return code;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  return kGlyphs[byte];
}

void AppendUtf8(std::string& out, char32_t code) {
  auto put = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, kGlyphs[static_cast<unsigned char>(c)]);
  return out;
}

std::string Cp437(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t code = DecodeUtf8(utf8, i);
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
      continue;
    }
    char found = '?';
    for (unsigned b = 0x80; b < 0x100; ++b) {
      if (kGlyphs[b] == code) {
        found = static_cast<char>(b);
        break;
      }
    }
    out.push_back(found);
  }
  return out;
}

}  // namespace codepage

namespace codepage {
namespace {

// The letter without its accent for U+00C0 to U+017F, where '?' means none.
constexpr std::string_view kLatinLetters =
    "AAAAAAACEEEEIIII"
    "DNOOOOOxOUUUUY?s"
    "aaaaaaaceeeeiiii"
    "dnooooo/ouuuuy?y"
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "IiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo"
    "OoOoRrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";
static_assert(kLatinLetters.size() == 0x180 - 0xC0);

struct StandIn {
  char32_t code;
  std::string_view text;
};

constexpr StandIn kStandIns[] = {
    {0x00A9, "(C)"}, {0x00AE, "(R)"}, {0x00B4, "'"},  {0x00B8, ","},    {0x00D7, "x"},
    {0x0152, "OE"},  {0x0153, "oe"},  {0x02C6, "^"},  {0x02DC, "~"},    {0x2010, "-"},
    {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},  {0x2014, "-"},    {0x2015, "-"},
    {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},  {0x201B, "'"},    {0x201C, "\""},
    {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""}, {0x2022, "\xF9"}, {0x2026, "..."},
    {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},  {0x203A, ">"},    {0x20AC, "EUR"},
    {0x2122, "TM"},  {0x2212, "-"},
};

// The byte code page 437 shows the character as, from 80h up, or 0.
std::uint8_t HighByteOf(char32_t code) {
  for (unsigned b = 0x80; b < 0x100; ++b) {
    if (kGlyphs[b] == code) return static_cast<std::uint8_t>(b);
  }
  return 0;
}

// One well-formed UTF-8 character at text[i], moving i past it; nothing, with
// i past the malformed piece (at least one byte), when there is none.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07u, least = 0x10000;
  } else {
    return std::nullopt;
  }
  for (std::size_t k = 0; k < extra; ++k) {
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(i++) & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return code;
}

}  // namespace

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::optional<char32_t> code = NextCharacter(utf8, i);
    if (!code) {
      out.push_back('?');
      continue;
    }
    if (*code < 0x80) {
      out.push_back(static_cast<char>(*code));
      continue;
    }
    if (std::uint8_t high = HighByteOf(*code); high != 0) {
      out.push_back(static_cast<char>(high));
      continue;
    }
    std::string_view standIn = "?";
    if (*code >= 0xC0 && *code < 0x180) standIn = kLatinLetters.substr(*code - 0xC0, 1);
    for (const StandIn& s : kStandIns) {
      if (s.code == *code) standIn = s.text;
    }
    out += standIn;
  }
  return out;
}

}  // namespace codepage
