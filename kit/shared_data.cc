#include "kit/shared_data.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "codepage/ascii.h"
#include "door/door.h"
#include "kit/door_session.h"
#include "platform/files/file_writer.h"
#include "platform/files/shared_files.h"
#include "platform/rendezvous/directories.h"
#include "platform/seam/seam.h"
#include "platform/seam/system_log.h"

namespace {

constexpr std::size_t kLongestName = 64;
constexpr std::uint8_t kMessageColour = 14;  // yellow on black
constexpr std::size_t kMessageFileLimit = 1024;

// The locks this node holds now, so that a key read can give them up.
std::vector<DoorLock*> held;

bool GoodName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return codepage::IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

std::string NodeMessagePrefix(int node) {
  return "node" + std::to_string(node) + ".msg.";
}

// Code page 437 text with no control character left in it, so a message
// cannot move the other caller's cursor or clear their screen.
std::string Printable(std::string_view text, std::size_t most) {
  std::string shown(text.substr(0, std::min(text.size(), most)));
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace

DoorLock::DoorLock(std::string_view name, int timeoutMs) : name_(name) {
  if (!GoodName(name)) {
    why_ = "'" + Printable(name, kLongestName) + "' is no lock name";
    return;
  }
  auto file = platform::OpenLockFile(name_ + ".LCK");
  if (!file) {
    why_ = file.Why();
    platform::LogForSysop("lock " + name_ + ": " + why_, platform::LogLevel::kError);
    return;
  }
  // Output goes out first, as before any wait.
  platform::TheLine().Drain();
  auto taken = platform::TheClock().WaitForFileLock(*file, std::max(timeoutMs, 0));
  if (taken && *taken) {
    descriptor_ = *file;
    held.push_back(this);
    return;
  }
  why_ = taken ? "another node held the lock " + name_ + " for " + std::to_string(timeoutMs) + " ms"
               : taken.Why();
  platform::CloseLockFile(*file);
  platform::LogForSysop("lock " + name_ + ": " + why_);
}

DoorLock::~DoorLock() {
  Release();
}

void DoorLock::Release() {
  if (descriptor_ < 0) return;
  platform::CloseLockFile(descriptor_);
  descriptor_ = -1;
  held.erase(std::remove(held.begin(), held.end(), this), held.end());
}

void DoorLock::ReleaseAll(std::string_view because) {
  while (!held.empty()) {
    DoorLock* lock = held.back();
    lock->why_ = "given up " + std::string(because);
    platform::LogForSysop("lock " + lock->name_ + " " + lock->why_, platform::LogLevel::kWarning);
    lock->Release();
  }
}

std::optional<std::string> DoorReadShared(std::string_view name) {
  if (!GoodName(name)) return std::nullopt;
  const std::string path(name);
  if (!platform::NameExists(path)) return std::string();
  platform::Result<std::string> read = platform::ReadWholeFile(path, kSharedFileLimit);
  if (!read) {
    platform::LogForSysop("shared file " + path + ": " + read.Why(), platform::LogLevel::kError);
    return std::nullopt;
  }
  return std::move(*read);
}

bool DoorWriteShared(const DoorLock& lock, std::string_view name, std::string_view bytes) {
  if (!lock.Held() || !GoodName(name)) return false;
  auto replaced = platform::ReplaceFile(std::string(name), bytes);
  if (!replaced) {
    platform::LogForSysop("shared file " + std::string(name) + ": " + replaced.Why(),
                          platform::LogLevel::kError);
  }
  return static_cast<bool>(replaced);
}

NodeMessageSent DoorSendNodeMessage(int node, std::string_view text) {
  const std::string& directory = PublishedDirectory();
  if (directory.empty()) return NodeMessageSent::kNotPublished;
  if (node < 1) return NodeMessageSent::kNoSuchNode;
  const std::string base = directory + "/node" + std::to_string(node);
  platform::Result<platform::NameFacts> socket = platform::LookAt(base + ".sock");
  if (!socket || socket->kind != platform::NameFacts::kSocket) {
    return NodeMessageSent::kNoSuchNode;
  }
  static unsigned serial = 0;
  // Named by when it was sent, so a listing sorted by name is oldest first.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%016lld",
                static_cast<long long>(platform::TheClock().Milliseconds()));
  const std::string path = directory + "/" + NodeMessagePrefix(node) + stamp + "." +
                           std::to_string(PublishedNode().value_or(0)) + "." +
                           std::to_string(serial++);
  const std::string message = std::to_string(PublishedNode().value_or(0)) + "\n" +
                              Printable(DoorState.UserName.str(), 35) + "\n" +
                              Printable(text, kNodeMessageLength);
  auto written = platform::ReplaceFile(path, message);
  if (!written) {
    platform::LogForSysop("message to node " + std::to_string(node) + ": " + written.Why(),
                          platform::LogLevel::kError);
    return NodeMessageSent::kFailed;
  }
  return NodeMessageSent::kSent;
}

void DoorShowNodeMessages() {
  const std::string& directory = PublishedDirectory();
  const std::optional<int> node = PublishedNode();
  if (directory.empty() || !node) return;
  platform::Result<std::vector<std::string>> listed = platform::ListDirectory(directory);
  if (!listed) return;
  std::vector<std::string>& names = *listed;
  const std::string prefix = NodeMessagePrefix(*node);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& name) { return !name.starts_with(prefix); }),
              names.end());
  if (names.empty()) return;
  std::sort(names.begin(), names.end());
  const std::uint8_t attribute = platform::Page().Attribute();
  for (const std::string& name : names) {
    const std::string path = directory + "/" + name;
    platform::Result<std::string> read = platform::ReadWholeFile(path, kMessageFileLimit);
    // Taken away first: a message that cannot be read is not tried at every key.
    (void)platform::RemoveName(path);
    if (!read) continue;
    const std::string& bytes = *read;
    const std::size_t first = bytes.find('\n');
    const std::size_t second = first == std::string::npos ? first : bytes.find('\n', first + 1);
    if (second == std::string::npos) continue;
    const std::string from = bytes.substr(0, first);
    const std::string sender = bytes.substr(first + 1, second - first - 1);
    DoorSetColour(kMessageColour);
    DoorWriteLn("\r\n* Message from node " + Printable(from, 8) + ", " + Printable(sender, 35) +
                ": " + Printable(bytes.substr(second + 1), kNodeMessageLength));
  }
  DoorSetColour(attribute);
  ++DoorState.NotesShown;
  DoorState.OnNoteShown();
}

void KitKeyWait() {
  DoorLock::ReleaseAll("at a key read: no lock is held while the caller types");
  DoorShowNodeMessages();
}
