/*
 * Builds the files of a made-up BBS node in memory, then writes them under one directory.
 * WriteSampleNode drives it: it repoints the given configuration at the sample log, makes the two
 * subdirectories and only then writes the four files into place. The binary records start as
 * zero-filled strings of fixed size, and PutText and PutNumber place fields in them by offset. The
 * drop file and the exit information describe the same caller, so their name and city must be
 * changed together.
 */
#include "tools/sample_node.h"

#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/files/file_writer.h"
#include "platform/rendezvous/directories.h"
#include "settings/config_record.h"

namespace {

// The caller log's 118-byte record and the user record inside the 2363-byte
// exit-information record, as the BBS writes them.
constexpr std::size_t kCallSize = 118;
constexpr std::size_t kExitInfoSize = 2363;
constexpr std::size_t kUserRecord = 241;

struct SampleCall {
  std::string_view name, handle, city;
  std::uint16_t speed;
  std::int32_t calls;
  std::string_view logOn, logOff;
};

// The offsets in CallerLog leave room for 35 characters of name or handle, 25 of city and 5 of
// each time. The last speed, 57600, needs the unsigned type.
constexpr SampleCall kCalls[] = {
    {"Alice Moore", "Sparrow", "Springfield", 2400, 12, "08:15", "08:40"},
    {"Bob Carter", "Nightowl", "Riverton", 14400, 1, "09:02", "09:31"},
    {"Carol Diaz", "Quill", "Lakeside", 28800, 57, "11:20", "12:05"},
    {"Sysop", "Sysop", "Local", 0, 300, "12:30", "12:45"},
    {"Dan Evans", "Rover", "Hillcrest", 57600, 4, "23:50", "00:20"},
};

// Stores a length byte, then the characters: "Quill" at 37 puts 5 in byte 37 and the letters in 38
// to 42. The record keeps its size only while the text fits inside it.
void PutText(std::string& bytes, std::size_t offset, std::string_view text) {
  bytes[offset] = static_cast<char>(text.size());
  bytes.replace(offset + 1, text.size(), text);
}

// Low byte first: 14400 (0x3840) with a count of 2 is stored as 40 38.
void PutNumber(std::string& bytes, std::size_t offset, std::uint32_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, value >>= 8) {
    bytes[offset + i] = static_cast<char>(value & 0xFFu);
  }
}

std::string CallerLog() {
  std::string log;
  for (const SampleCall& call : kCalls) {
    std::string record(kCallSize, '\0');
    PutText(record, 1, call.name);
    PutText(record, 37, call.handle);
    PutText(record, 73, call.city);
    PutNumber(record, 99, call.speed, 2);
    PutNumber(record, 101, static_cast<std::uint32_t>(call.calls), 4);
    PutText(record, 105, call.logOn);
    PutText(record, 111, call.logOff);
    log += record;
  }
  return log;
}

std::string ExitInfo() {
  std::string record(kExitInfoSize, '\0');
  PutText(record, kUserRecord + 0, "Erin Fox");
  PutText(record, kUserRecord + 36, "Lakeside");
  // The length byte lands at 241 + 266 = 507.
  PutText(record, kUserRecord + 266, "Fennec");
  PutNumber(record, kUserRecord + 456, 2, 4);
  return record;
}

// Lines are told apart by position alone, so `local` swaps the fourth and fifth and never drops
// one.
std::string DropFile(bool local) {
  const std::vector<std::string_view> lines = {"Brinvale Preview",
                                               "SYS",
                                               "OP",
                                               local ? "COM0" : "COM1",
                                               local ? "0 BAUD,N,8,1" : "38400 BAUD,N,8,1",
                                               "0",
                                               "ERIN",
                                               "FOX",
                                               "Lakeside",
                                               "1",
                                               "100",
                                               "60"};
  std::string text;
  for (std::string_view line : lines) text += std::string(line) + "\r\n";
  return text;
}

}  // namespace

std::string WriteSampleNode(const std::string& directory, std::string configBytes, bool local) {
  ConfigFields config = DecodeConfig(configBytes);
  config.BbsPath = "bbs\\";
  // A short configuration is padded with zeros to a full record before the field is encoded into
  // it; a longer one keeps its tail.
  configBytes.resize(
      kConfigRecordSize < configBytes.size() ? configBytes.size() : kConfigRecordSize, '\0');
  // Encoding just this field leaves the other bytes as they came in.
  for (const ConfigField& field : kConfigFields) {
    if (field.name == "BbsPath") EncodeConfigField(config, field, configBytes);
  }
  for (std::string_view sub : {"bbs", "node1"}) {
    const std::string path = directory + "/" + std::string(sub);
    if (platform::Result<void> made = platform::MakeDirectory(path, 0777); !made) {
      return "cannot make " + path + ": " + made.Why();
    }
  }
  const std::pair<std::string_view, std::string> files[] = {
      {"BRINVALE.CFG", configBytes},
      {"bbs/LASTCALL.BBS", CallerLog()},
      {"node1/DORINFO1.DEF", DropFile(local)},
      {"node1/EXITINFO.BBS", ExitInfo()},
  };
  // The first failure returns at once, and files already written stay.
  for (const auto& [name, bytes] : files) {
    platform::Result<void> written =
        platform::WriteFileAtomically(directory + "/" + std::string(name), bytes, false);
    if (!written) return written.Why();
  }
  return {};
}
