#include "reports/caller_log.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"

namespace {

// Where each field of a caller log record starts.
constexpr std::size_t kCallName = 1;
constexpr std::size_t kCallHandle = 37;
constexpr std::size_t kCallCity = 73;
constexpr std::size_t kCallSpeed = 99;
constexpr std::size_t kCallCount = 101;
constexpr std::size_t kCallLogOn = 105;
constexpr std::size_t kCallLogOff = 111;
constexpr std::size_t kCallFlags = 117;

// Where each field of a user record starts. Location and Handle have no fixed
// width: only their starts are known.
constexpr std::size_t kUserName = 0;
constexpr std::size_t kUserLocation = 36;
constexpr std::size_t kUserHandle = 266;
constexpr std::size_t kUserCallCount = 456;

std::uint16_t U16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::int32_t I32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return static_cast<std::int32_t>(value);
}

// The length byte is taken at face value: one that runs past its field takes
// the following bytes too. Only the end of the record stops it, so a damaged
// record never makes us read outside its buffer.
std::string TextAt(std::span<const std::uint8_t> record, std::size_t offset) {
  std::size_t length = record[offset];
  std::size_t first = offset + 1;
  std::size_t available = record.size() - first;
  std::size_t count = std::min(length, available);
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>(record[first + i]));
  return text;
}

}  // namespace

LastCallRecord DecodeLastCallRecord(std::span<const std::uint8_t, kLastCallRecordSize> bytes) {
  LastCallRecord record;
  record.Name = TextAt(bytes, kCallName);
  record.Handle = TextAt(bytes, kCallHandle);
  record.City = TextAt(bytes, kCallCity);
  record.Speed = U16At(bytes, kCallSpeed);
  record.CallCount = I32At(bytes, kCallCount);
  record.LogOnTime = TextAt(bytes, kCallLogOn);
  record.LogOffTime = TextAt(bytes, kCallLogOff);
  record.CallFlags = bytes[kCallFlags];
  return record;
}

UserRecord DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize> bytes) {
  UserRecord record;
  record.Name = TextAt(bytes, kUserName);
  record.Location = TextAt(bytes, kUserLocation);
  record.Handle = TextAt(bytes, kUserHandle);
  record.CallCount = I32At(bytes, kUserCallCount);
  return record;
}

int CallerLog::Open(std::string_view dosPath) {
  return file_.Open(dosPath);
}

bool CallerLog::Next(LastCallRecord& record) {
  std::array<std::uint8_t, kLastCallRecordSize> buffer{};
  int error = 0;
  std::size_t got = file_.Read(buffer.data(), buffer.size(), error);
  if (error != 0) platform::RunError(error);
  // A short read is the end of the log; a partial record there is one the BBS
  // has not finished writing.
  if (got < buffer.size()) return false;
  record = DecodeLastCallRecord(buffer);
  return true;
}

void CallerLog::Close() {
  file_.Close();
}

UserRecord ReadExitInfo(std::string_view dosPath) {
  platform::InputFile file;
  int error = file.Open(dosPath);
  if (error != 0) platform::RunError(error);
  // Zero-filled first, so a short file leaves zero bytes where it ends.
  std::array<std::uint8_t, kExitInfoRecordSize> buffer{};
  file.Read(buffer.data(), buffer.size(), error);
  if (error != 0) platform::RunError(error);
  file.Close();
  return DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize>(
      buffer.data() + kUserRecordOffset, kUserRecordSize));
}
