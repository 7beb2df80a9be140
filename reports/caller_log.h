#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

// The BBS's caller log and exit-information file, decoded field by field from
// little-endian byte buffers. A text's length byte is bounded by the end of
// its record, so nothing is ever read past a buffer.

inline constexpr std::size_t kLastCallRecordSize = 118;
inline constexpr std::size_t kExitInfoRecordSize = 2363;
inline constexpr std::size_t kUserRecordOffset = 241;
inline constexpr std::size_t kUserRecordSize = 1016;

struct LastCallRecord {
  std::string Name;
  std::string Handle;
  std::string City;
  std::uint16_t Speed = 0;
  std::int32_t CallCount = 0;
  std::string LogOnTime;
  std::string LogOffTime;
  std::uint8_t CallFlags = 0;
};

struct UserRecord {
  std::string Name;
  std::string Location;
  std::string Handle;
  std::int32_t CallCount = 0;
};

LastCallRecord DecodeLastCallRecord(std::span<const std::uint8_t, kLastCallRecordSize> bytes);
UserRecord DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize> bytes);

// Streams the caller log one record at a time; memory does not grow with the
// size of the log. A trailing partial record (the BBS may be appending) is
// ignored.
class CallerLog {
 public:
  // 0 on success, otherwise a run-time error number.
  int Open(std::string_view dosPath);
  // False at the end of the log. A failing read is the run-time error stop.
  bool Next(LastCallRecord& record);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  platform::InputFile file_;
};

// The caller now on line, from the first 2363 bytes of the exit-information
// file; a shorter file reads as if padded with zero bytes. A file that cannot
// be opened or read is the run-time error stop.
UserRecord ReadExitInfo(std::string_view dosPath);
