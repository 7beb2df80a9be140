#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/files.h"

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

// One caller log record where it lies in a buffer, each field decoded only
// when asked for (a pass over a long log reads just what it uses). The texts
// point into the buffer: they last as long as it.
class LastCallView {
 public:
  // A record of zero bytes, until a read puts a real one in its place.
  LastCallView();
  explicit LastCallView(std::span<const std::uint8_t, kLastCallRecordSize> bytes)
      : bytes_(bytes.data()) {}

  std::string_view Name() const { return TextAt(kName); }
  std::string_view Handle() const { return TextAt(kHandle); }
  std::string_view City() const { return TextAt(kCity); }
  std::uint16_t Speed() const {
    return static_cast<std::uint16_t>(bytes_[kSpeed] | (bytes_[kSpeed + 1] << 8));
  }
  std::int32_t CallCount() const {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes_[kCallCount + i];
    return static_cast<std::int32_t>(value);
  }
  std::string_view LogOnTime() const { return TextAt(kLogOn); }
  std::string_view LogOffTime() const { return TextAt(kLogOff); }
  std::uint8_t CallFlags() const { return bytes_[kCallFlags]; }

  // Every field into a record whose strings keep their room from one call to
  // the next, so a pass over the log allocates nothing per record.
  void DecodeInto(LastCallRecord& record) const;

 private:
  // Where each field starts.
  static constexpr std::size_t kName = 1;
  static constexpr std::size_t kHandle = 37;
  static constexpr std::size_t kCity = 73;
  static constexpr std::size_t kSpeed = 99;
  static constexpr std::size_t kCallCount = 101;
  static constexpr std::size_t kLogOn = 105;
  static constexpr std::size_t kLogOff = 111;
  static constexpr std::size_t kCallFlags = 117;

  // The length byte is taken at face value: one that runs past its field
  // takes the following bytes too. Only the end of the record stops it.
  std::string_view TextAt(std::size_t offset) const {
    const std::size_t room = kLastCallRecordSize - offset - 1;
    const std::size_t length = bytes_[offset] < room ? bytes_[offset] : room;
    return {reinterpret_cast<const char*>(bytes_ + offset + 1), length};
  }

  const std::uint8_t* bytes_;
};

LastCallRecord DecodeLastCallRecord(std::span<const std::uint8_t, kLastCallRecordSize> bytes);
UserRecord DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize> bytes);

// Streams the caller log in large blocks and hands out one record at a time;
// memory does not grow with the size of the log. A trailing partial record
// (the BBS may be appending) is ignored, and once the end is reached it stays
// the end until the log is opened again.
class CallerLog {
 public:
  CallerLog();
  ~CallerLog();
  CallerLog(const CallerLog&) = delete;
  CallerLog& operator=(const CallerLog&) = delete;
  CallerLog(CallerLog&&) noexcept;
  CallerLog& operator=(CallerLog&&) noexcept;

  // 0 on success, otherwise a run-time error number.
  int Open(std::string_view dosPath);
  // False at the end of the log. A failing read is the run-time error stop.
  bool Next(LastCallRecord& record);
  // The next record as it lies in the block; valid until the next read.
  bool Next(LastCallView& view);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // Whole records per block read, a little under 64 KiB.
  static constexpr std::size_t kRecordsPerBlock = 555;
  static constexpr std::size_t kBlockSize = kRecordsPerBlock * kLastCallRecordSize;

 private:
  const std::uint8_t* NextRecord();

  platform::InputFile file_;
  platform::ReadBuffer block_;  // taken at the first read, given back at Close
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
};

// The caller now on line, from the first 2363 bytes of the exit-information
// file; a shorter file reads as if padded with zero bytes. A file that cannot
// be opened or read is the run-time error stop.
UserRecord ReadExitInfo(std::string_view dosPath);
