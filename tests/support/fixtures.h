#pragma once

// Builds the files a BBS leaves for a door, byte by byte, for the tests.
//
// The offsets below are written out from the record layouts on purpose, not
// shared with the readers: a reader that looks in the wrong place then fails
// a test instead of agreeing with itself. Every byte a record does not define
// (unused ranges, characters past a text's length) holds kFiller, so reading
// it shows up as stray 0xEE characters or wild numbers rather than passing as
// zero.
//
// Byte buffers are std::string: they are written straight to files and
// compared in test output. Misuse of the writer (a text too long for its
// field, a write past the buffer) throws std::length_error or
// std::out_of_range, which fails the test that made it.

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

inline constexpr char kFiller = '\xEE';

// LASTCALL.BBS: a plain run of 118-byte records.
namespace lastcall {
inline constexpr std::size_t kSize = 118;
inline constexpr std::size_t kName = 1;  // byte 0 is not used
inline constexpr std::size_t kNameWidth = 36;
inline constexpr std::size_t kHandle = 37;
inline constexpr std::size_t kHandleWidth = 36;
inline constexpr std::size_t kCity = 73;
inline constexpr std::size_t kCityWidth = 26;
inline constexpr std::size_t kSpeed = 99;       // unsigned 16-bit
inline constexpr std::size_t kCallCount = 101;  // signed 32-bit
inline constexpr std::size_t kLogOn = 105;
inline constexpr std::size_t kLogOff = 111;
inline constexpr std::size_t kTimeWidth = 6;
inline constexpr std::size_t kFlags = 117;
}  // namespace lastcall

// EXITINFO.BBS: the user record of the caller on line sits inside a 2363-byte
// record that is otherwise not used.
namespace exitinfo {
inline constexpr std::size_t kSize = 2363;
inline constexpr std::size_t kUserRecord = 241;
inline constexpr std::size_t kUserRecordSize = 1016;
}  // namespace exitinfo

// Offsets within the user record. Location and Handle have only a start; the
// room up to the next known field is what the writer allows them.
namespace user {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kNameWidth = 36;
inline constexpr std::size_t kLocation = 36;
inline constexpr std::size_t kLocationRoom = 266 - 36;
inline constexpr std::size_t kHandle = 266;
inline constexpr std::size_t kHandleRoom = 456 - 266;
inline constexpr std::size_t kCallCount = 456;  // signed 32-bit
}  // namespace user

// BRINVALE.CFG: one 67-byte record.
namespace config {
inline constexpr std::size_t kSize = 67;
inline constexpr std::size_t kColours = 0;  // thirteen signed 16-bit numbers
inline constexpr std::size_t kColourCount = 13;
inline constexpr std::size_t kShowHandles = 26;
inline constexpr std::size_t kHighestSpeed = 27;  // unsigned 16-bit
inline constexpr std::size_t kLowestSpeed = 29;   // unsigned 16-bit
inline constexpr std::size_t kTitle = 31;
inline constexpr std::size_t kTitleWidth = 20;
inline constexpr std::size_t kBbsPath = 51;
inline constexpr std::size_t kBbsPathWidth = 16;
}  // namespace config

// --- Raw bytes, for records built or damaged by hand -----------------------

void PutU8(std::string& bytes, std::size_t offset, std::uint8_t value);
void PutU16(std::string& bytes, std::size_t offset, std::uint16_t value);
void PutI16(std::string& bytes, std::size_t offset, std::int16_t value);
void PutI32(std::string& bytes, std::size_t offset, std::int32_t value);

// A well-formed text: a length byte and the characters, in a field of `width`
// bytes (so at most width - 1 characters). The rest of the field is left as
// it was.
void PutText(std::string& bytes, std::size_t offset, std::string_view text, std::size_t width);

// Any length byte, true or not, followed by `chars` (which may be shorter or
// longer than the length byte says, and may run past the field).
void PutRawText(std::string& bytes, std::size_t offset, std::uint8_t lengthByte,
                std::string_view chars);
std::string RawText(std::uint8_t lengthByte, std::string_view chars);

// The bytes of a buffer as a reader takes them.
std::vector<std::uint8_t> Bytes(std::string_view buffer);

// --- Records ---------------------------------------------------------------

struct Call {
  std::string name{}, handle{}, city{};
  std::uint16_t speed = 2400;
  std::int32_t calls = 5;
  std::string logOn = "10:00", logOff = "10:30";
  std::uint8_t flags = 0;
};

// One 118-byte caller log record.
std::string LastCallBytes(const Call& call);
// A whole caller log: the records one after another.
std::string LastCallLog(const std::vector<Call>& calls);

struct Caller {
  std::string name{}, location{}, handle{};
  std::int32_t calls = 3;
};

// The exit-information file for the caller on line, `size` bytes long. A size
// below 2363 cuts the file there (fields included); a larger one adds filler.
std::string ExitInfoBytes(const Caller& caller, std::size_t size = exitinfo::kSize);

struct Config {
  std::array<std::int16_t, 13> colours{};
  char showHandles = 'N';
  std::uint16_t highest = 28800, lowest = 2400;
  std::string title{}, bbsPath{};
};

// The 67-byte configuration record.
std::string ConfigBytes(const Config& config);

// A drop file: every line ends in CR LF, the last one included.
std::string DropFile(std::vector<std::string> lines);

// --- Files -----------------------------------------------------------------

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The full name of a file in the directory ('/' between subdirectories).
  std::string PathOf(std::string_view relativeName) const;
  // The same name as a DOS program writes it: backslashes throughout. The
  // directory itself, PathOf(""), ends in one.
  std::string DosPathOf(std::string_view relativeName) const;
  void MakeDirectory(std::string_view relativeName) const;
  // Writes (or replaces) a file, creating the subdirectories on the way;
  // returns its full name.
  std::string Write(std::string_view relativeName, std::string_view bytes) const;
  // Removes a file, or a subdirectory with everything in it.
  void Remove(std::string_view relativeName) const;

 private:
  std::filesystem::path path_;
};

// What a file in a node looks like from outside: kind, bytes and time of the
// last change. The bytes of anything but a regular file are never read.
struct FileState {
  std::string kind;
  std::string bytes;
  std::int64_t mtimeNs = 0;
  unsigned mode = 0;
  bool operator==(const FileState&) const = default;
};

// Every file under the directory, by its name relative to it.
std::map<std::string, FileState> Snapshot(const std::filesystem::path& root);

// --- Another user ------------------------------------------------------------

// Another user as a test run by root acts as: ids and supplementary groups.
struct OtherUser {
  uid_t uid = 65534;
  gid_t gid = 65534;
  std::vector<gid_t> groups;
};

// Empty when the user can open `path` as `access(2)` asks (`mode` of R_OK,
// W_OK, X_OK), every directory on the way included; otherwise why not, for a
// test to skip with. Asked in a child that becomes the user, so it says what
// the kernel says, ACLs and all.
std::string WhyUnreachable(const OtherUser& user, const std::filesystem::path& path, int mode);

// A copy of a built program that the user may run, in `into` (opened to all
// for reading and searching), since a build under a 0700 home is closed to
// every other user. Empty, with the reason in `why`, when the user cannot
// reach it even there (a temporary directory under a closed one).
std::string ProgramCopyFor(const OtherUser& user, const std::string& program, const TempDir& into,
                           std::string& why);

}  // namespace fixture
