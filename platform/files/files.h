#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

// Error numbers of the run-time error stop: the codes of the failures below.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kWriteError = 101;
inline constexpr int kHeapOverflow = 203;

// The BBS names files as DOS does: backslashes between directories and any
// letter case. A name that does not exist as written is matched without regard
// to case, component by component. Only a regular file is found. What a name
// was found as is kept for the run, so the directory scan that a name in the
// wrong case needs is done once, not at every open; a file that has gone
// since is looked for afresh.
std::optional<std::string> FindFile(std::string_view dosPath);

// Whether the file `path` names is inside `directory` (at any depth) where
// it really is, once every symbolic link on the way to either is followed:
// a link that leads out of the directory does not count as inside. False
// when either cannot be resolved (a name that does not exist).
bool LeadsInside(std::string_view directory, std::string_view path);

// A DOS drive letter (either case) that stands for a Linux directory: a name
// such as E:\RA\LASTCALL.BBS is then looked up below that directory, the
// directory itself taken as written. A letter without a mapping is looked up
// as any other name. Either call forgets the names found so far.
void MapDrive(char letter, std::string directory);
void ClearDriveMappings();

// The file could be opened for reading and writing and is not marked
// read-only (no write permission bit at all), whoever runs the program. It is
// only ever opened for reading. A name with a NUL in it names no file, here
// and in every lookup below.
bool CanOpenForReadWrite(std::string_view dosPath);

// Why a name could not be opened, for the sysop: the Linux name it was looked
// for at, and what stood in the way. Plain ASCII apart from the name itself.
// readWrite: it had to open for reading and writing, as record files do.
std::string WhyNotOpened(std::string_view dosPath, bool readWrite);

// The Linux name a DOS name is looked for at, made absolute, for a message.
std::string ShownPath(std::string_view dosPath);

// The names of the regular files in a directory (a DOS name, any case), in
// sorted order; at most `most` of them, so a huge directory costs little.
std::vector<std::string> FileNamesIn(std::string_view dosDirectory, std::size_t most = 256);

// A file opened read-only for streaming reads. Nothing is ever written.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // A failure's code is the run-time error number, its words those of
  // WhyNotOpened for reading.
  Result<void> Open(std::string_view dosPath);
  bool IsOpen() const { return descriptor_ >= 0; }
  // Fills as much of the buffer as the file still holds and gives the count
  // (short only at the end of the file); a failure's code is kReadPastEnd.
  Result<std::size_t> Read(std::uint8_t* buffer, std::size_t size);
  void Close();

 private:
  int descriptor_ = -1;
};

// Memory to read a file's blocks into, mapped from the system on its own
// rather than taken from the heap: the pages a short file never reaches are
// never touched, and releasing it gives back every page at once, where a freed
// heap block stays resident while the door waits at a prompt.
class ReadBuffer {
 public:
  ReadBuffer() = default;
  // Empty (false) when the system has no memory for it.
  explicit ReadBuffer(std::size_t size);
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ReadBuffer(ReadBuffer&& other) noexcept;
  ReadBuffer& operator=(ReadBuffer&& other) noexcept;
  ~ReadBuffer();

  std::uint8_t* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return bytes_ != nullptr; }
  void Release();

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// Writes all of `bytes` to standard output, however many writes that takes.
// Allocates nothing, so any thread may call it: hence a bool, false when the
// output refused them (a full disk, a reader gone), and not a Result, whose
// words would need memory.
bool WriteStandardOutput(std::string_view bytes);

}  // namespace platform
