#include "reports/caller_log.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/seam/seam.h"

namespace {

// Where each field of a user record starts. Location and Handle have no fixed
// width: only their starts are known.
constexpr std::size_t kUserName = 0;
constexpr std::size_t kUserLocation = 36;
constexpr std::size_t kUserHandle = 266;
constexpr std::size_t kUserCallCount = 456;

constexpr std::array<std::uint8_t, kLastCallRecordSize> kZeroRecord{};

std::int32_t I32At(const std::uint8_t* bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return static_cast<std::int32_t>(value);
}

// The length byte is taken at face value: one that runs past its field takes
// the following bytes too. Only the end of the record stops it, so a damaged
// record never makes us read outside its buffer.
std::string_view TextAt(const std::uint8_t* record, std::size_t recordSize, std::size_t offset) {
  std::size_t length = record[offset];
  std::size_t first = offset + 1;
  std::size_t count = std::min(length, recordSize - first);
  return {reinterpret_cast<const char*>(record + first), count};
}

}  // namespace

LastCallView::LastCallView() : bytes_(kZeroRecord.data()) {}

void LastCallView::DecodeInto(LastCallRecord& record) const {
  record.Name.assign(Name());
  record.Handle.assign(Handle());
  record.City.assign(City());
  record.Speed = Speed();
  record.CallCount = CallCount();
  record.LogOnTime.assign(LogOnTime());
  record.LogOffTime.assign(LogOffTime());
  record.CallFlags = CallFlags();
}

LastCallRecord DecodeLastCallRecord(std::span<const std::uint8_t, kLastCallRecordSize> bytes) {
  LastCallRecord record;
  LastCallView(bytes).DecodeInto(record);
  return record;
}

UserRecord DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize> bytes) {
  UserRecord record;
  record.Name = TextAt(bytes.data(), bytes.size(), kUserName);
  record.Location = TextAt(bytes.data(), bytes.size(), kUserLocation);
  record.Handle = TextAt(bytes.data(), bytes.size(), kUserHandle);
  record.CallCount = I32At(bytes.data(), kUserCallCount);
  return record;
}

CallerLog::CallerLog() = default;
CallerLog::~CallerLog() = default;
CallerLog::CallerLog(CallerLog&& other) noexcept {
  *this = std::move(other);
}

// The log moved from is left closed at no record, as a fresh one.
CallerLog& CallerLog::operator=(CallerLog&& other) noexcept {
  if (this != &other) {
    file_ = std::move(other.file_);
    block_ = std::move(other.block_);
    filled_ = std::exchange(other.filled_, 0);
    next_ = std::exchange(other.next_, 0);
    ended_ = std::exchange(other.ended_, false);
  }
  return *this;
}

int CallerLog::Open(std::string_view dosPath) {
  filled_ = 0;
  next_ = 0;
  ended_ = false;
  return file_.Open(dosPath).Code();
}

const std::uint8_t* CallerLog::NextRecord() {
  if (next_ + kLastCallRecordSize > filled_) {
    // A block holds whole records only, so what is left here is the partial
    // record at the end of the log, one the BBS has not finished writing.
    if (ended_) return nullptr;
    if (!block_) {
      block_ = platform::ReadBuffer(kBlockSize);
      if (!block_) platform::RunError(platform::kHeapOverflow);
    }
    platform::Result<std::size_t> read = file_.Read(block_.data(), kBlockSize);
    if (!read) platform::RunError(read.Code());
    filled_ = *read;
    next_ = 0;
    // A short block is the end of the file: a later read might find a record
    // the BBS appended since, out of step with this pass.
    if (filled_ < kBlockSize) ended_ = true;
    if (filled_ < kLastCallRecordSize) return nullptr;
  }
  const std::uint8_t* record = block_.data() + next_;
  next_ += kLastCallRecordSize;
  return record;
}

bool CallerLog::Next(LastCallView& view) {
  const std::uint8_t* record = NextRecord();
  if (!record) return false;
  view =
      LastCallView(std::span<const std::uint8_t, kLastCallRecordSize>(record, kLastCallRecordSize));
  return true;
}

bool CallerLog::Next(LastCallRecord& record) {
  LastCallView view;
  if (!Next(view)) return false;
  view.DecodeInto(record);
  return true;
}

void CallerLog::Close() {
  file_.Close();
  // A long log fills the whole block; the door then waits at a prompt.
  block_.Release();
  filled_ = 0;
  next_ = 0;
  ended_ = false;
}

UserRecord ReadExitInfo(std::string_view dosPath) {
  platform::InputFile file;
  if (platform::Result<void> opened = file.Open(dosPath); !opened) {
    platform::RunError(opened.Code());
  }
  // Zero-filled first, so a short file leaves zero bytes where it ends.
  std::array<std::uint8_t, kExitInfoRecordSize> buffer{};
  if (platform::Result<std::size_t> read = file.Read(buffer.data(), buffer.size()); !read) {
    platform::RunError(read.Code());
  }
  file.Close();
  return DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize>(
      buffer.data() + kUserRecordOffset, kUserRecordSize));
}
