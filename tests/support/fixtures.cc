/*
 * Builds BBS records in memory and puts them into temporary directories for tests. A record starts
 * as a string full of filler, and the Put functions overwrite the defined fields at fixed offsets,
 * passing through one bounds check that throws before a byte is changed. TempDir then writes such
 * strings to disk and removes them with itself, while Snapshot reads a tree back into comparable
 * values. The last two functions ask, through a forked child, whether another user can reach a
 * path.
 */
#include "tests/support/fixtures.h"

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fixture {
namespace {

// Compares by subtraction because offset + count could wrap round. The first test must come first:
// it keeps bytes.size() - offset from going below zero. With 4 bytes and offset 2, a count of 2
// passes and 3 throws.
void CheckRoom(const std::string& bytes, std::size_t offset, std::size_t count) {
  if (offset > bytes.size() || count > bytes.size() - offset) {
    throw std::out_of_range("fixture write of " + std::to_string(count) + " bytes at offset " +
                            std::to_string(offset) + " runs past a buffer of " +
                            std::to_string(bytes.size()));
  }
}

// Sends out the low byte, then shifts the next one down, so the result does not depend on the
// host's byte order: 0x7080 with a count of 2 becomes 80 70.
void PutLittleEndian(std::string& bytes, std::size_t offset, std::uint32_t value,
                     std::size_t count) {
  CheckRoom(bytes, offset, count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[offset + i] = static_cast<char>(value & 0xFFu);
    value >>= 8;
  }
}

}  // namespace

void PutU8(std::string& bytes, std::size_t offset, std::uint8_t value) {
  PutLittleEndian(bytes, offset, value, 1);
}

void PutU16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  PutLittleEndian(bytes, offset, value, 2);
}

void PutI16(std::string& bytes, std::size_t offset, std::int16_t value) {
  // Going through the unsigned type keeps the bit pattern, so -1 becomes 0xFFFF and is stored as
  // FF FF.
  PutLittleEndian(bytes, offset, static_cast<std::uint16_t>(value), 2);
}

void PutI32(std::string& bytes, std::size_t offset, std::int32_t value) {
  PutLittleEndian(bytes, offset, static_cast<std::uint32_t>(value), 4);
}

void PutText(std::string& bytes, std::size_t offset, std::string_view text, std::size_t width) {
  // One byte of the width belongs to the length, so a field of 36 takes 35 characters. Zero is
  // tested apart because width - 1 would wrap to a huge number and let any text in. A width above
  // 256 would allow lengths that the single length byte cannot hold; the widest used here is 230.
  if (width == 0 || text.size() > width - 1) {
    throw std::length_error("fixture text \"" + std::string(text) + "\" does not fit a field of " +
                            std::to_string(width) + " bytes");
  }
  PutRawText(bytes, offset, static_cast<std::uint8_t>(text.size()), text);
}

void PutRawText(std::string& bytes, std::size_t offset, std::uint8_t lengthByte,
                std::string_view chars) {
  // Checks the length byte and characters together, so a refused write leaves the buffer as it
  // was. Without it, replace would lengthen the string when the characters ran past its end.
  CheckRoom(bytes, offset, 1 + chars.size());
  bytes[offset] = static_cast<char>(lengthByte);
  bytes.replace(offset + 1, chars.size(), chars);
}

std::string RawText(std::uint8_t lengthByte, std::string_view chars) {
  std::string text(1, static_cast<char>(lengthByte));
  text += chars;
  return text;
}

std::vector<std::uint8_t> Bytes(std::string_view buffer) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(buffer.size());
  for (char c : buffer) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

std::string LastCallBytes(const Call& call) {
  using namespace lastcall;
  std::string bytes(kSize, kFiller);
  PutText(bytes, kName, call.name, kNameWidth);
  PutText(bytes, kHandle, call.handle, kHandleWidth);
  PutText(bytes, kCity, call.city, kCityWidth);
  PutU16(bytes, kSpeed, call.speed);
  PutI32(bytes, kCallCount, call.calls);
  PutText(bytes, kLogOn, call.logOn, kTimeWidth);
  PutText(bytes, kLogOff, call.logOff, kTimeWidth);
  PutU8(bytes, kFlags, call.flags);
  return bytes;
}

std::string LastCallLog(const std::vector<Call>& calls) {
  std::string log;
  log.reserve(calls.size() * lastcall::kSize);
  for (const Call& call : calls) log += LastCallBytes(call);
  return log;
}

std::string ExitInfoBytes(const Caller& caller, std::size_t size) {
  // Starts at full size even for a shorter file, so that the field writes below fit, and cuts
  // afterwards. With a size of 300 the name (241 to 276) survives, while the handle, which starts
  // at 507, is cut away.
  std::string bytes(std::max(size, exitinfo::kSize), kFiller);
  const std::size_t base = exitinfo::kUserRecord;
  PutText(bytes, base + user::kName, caller.name, user::kNameWidth);
  PutText(bytes, base + user::kLocation, caller.location, user::kLocationRoom);
  PutText(bytes, base + user::kHandle, caller.handle, user::kHandleRoom);
  PutI32(bytes, base + user::kCallCount, caller.calls);
  bytes.resize(size);
  return bytes;
}

std::string ConfigBytes(const Config& config) {
  using namespace fixture::config;
  std::string bytes(kSize, kFiller);
  for (std::size_t i = 0; i < kColourCount; ++i) {
    PutI16(bytes, kColours + 2 * i, config.colours[i]);
  }
  PutU8(bytes, kShowHandles, static_cast<std::uint8_t>(config.showHandles));
  PutU16(bytes, kHighestSpeed, config.highest);
  PutU16(bytes, kLowestSpeed, config.lowest);
  PutText(bytes, kTitle, config.title, kTitleWidth);
  PutText(bytes, kBbsPath, config.bbsPath, kBbsPathWidth);
  return bytes;
}

std::string DropFile(std::vector<std::string> lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string, which
  // afterwards holds the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "brinvale-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code reports failure without throwing, as an exception leaving a
  // destructor would end the test program.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::PathOf(std::string_view relativeName) const {
  return (path_ / relativeName).string();
}

std::string TempDir::DosPathOf(std::string_view relativeName) const {
  std::string name = PathOf(relativeName);
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

void TempDir::MakeDirectory(std::string_view relativeName) const {
  std::filesystem::create_directories(path_ / relativeName);
}

std::string TempDir::Write(std::string_view relativeName, std::string_view bytes) const {
  std::filesystem::path file = path_ / relativeName;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the check must follow it to notice a write that
  // fails this late.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

void TempDir::Remove(std::string_view relativeName) const {
  std::filesystem::remove_all(path_ / relativeName);
}

std::map<std::string, FileState> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, FileState> files;
  std::error_code error;
  // An error ends the walk without throwing, and the entries gathered up to then are returned.
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    struct stat info {};
    // lstat describes a link itself, so one that points nowhere is still listed. An entry that has
    // gone since it was found is skipped.
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    FileState state;
    state.mtimeNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.mode = info.st_mode;
    if (S_ISREG(info.st_mode)) {
      state.kind = "file";
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      state.bytes = bytes.str();
    } else if (S_ISLNK(info.st_mode)) {
      state.kind = "link to " + std::filesystem::read_symlink(it->path(), error).string();
    } else if (S_ISDIR(info.st_mode)) {
      state.kind = "directory";
    } else {
      state.kind = "other";
    }
    files[it->path().lexically_relative(root).string()] = state;
  }
  return files;
}

// The child answers by exit code: 0 for reachable, 1 for refused, 2 when it could not take on the
// user's ids. Changing ids in a child leaves the test process with its own, and _exit keeps the
// child from running the parent's exit handlers or flushing its copied buffers.
std::string WhyUnreachable(const OtherUser& user, const std::filesystem::path& path, int mode) {
  const pid_t child = ::fork();
  if (child < 0) return "cannot fork to ask as uid " + std::to_string(user.uid);
  if (child == 0) {
    // The user id goes last: once root is given up, the process may no longer set its groups or
    // group id.
    if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setgid(user.gid) != 0 ||
        ::setuid(user.uid) != 0) {
      ::_exit(2);
    }
    ::_exit(::access(path.c_str(), mode) == 0 ? 0 : 1);
  }
  int status = 0;
  // A signal can interrupt the wait, which is then simply taken up again.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
    return "cannot become uid " + std::to_string(user.uid);
  }
  return "uid " + std::to_string(user.uid) + " cannot reach " + path.string() +
         " (a directory on the way is closed to it; set TMPDIR to one it can reach)";
}

std::string ProgramCopyFor(const OtherUser& user, const std::string& program, const TempDir& into,
                           std::string& why) {
  namespace fs = std::filesystem;
  const fs::path copy = into.path() / fs::path(program).filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  // mkdtemp made the directory for its owner alone, so it must be opened before another user can
  // get to the copy inside.
  fs::permissions(into.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  why = WhyUnreachable(user, copy, X_OK);
  return why.empty() ? copy.string() : std::string();
}

}  // namespace fixture
