#pragma once

// Data that the nodes of a door share: a named lock that a door takes around
// a read-change-write of a file every node uses (a game's scores, its world),
// those files read and replaced whole, and short messages from one node's
// door to the caller on another node.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A lock that every node of the door shares, on the file NAME.LCK in the
// door's directory (the one it runs in). Take it around a read-change-write
// and let it go at once: it is given up when the object goes, on Release(),
// and at the latest when the door next reads a key, so that no node ever
// waits for another node's caller to think. A name is letters, digits, '.',
// '_' and '-', at most 64 of them.
class DoorLock {
 public:
  // Takes the lock, waiting at most timeoutMs while another node holds it.
  explicit DoorLock(std::string_view name, int timeoutMs = 5000);
  ~DoorLock();
  DoorLock(const DoorLock&) = delete;
  DoorLock& operator=(const DoorLock&) = delete;

  // Whether this node holds the lock now.
  bool Held() const { return descriptor_ >= 0; }
  // Why it is not held: the wait ran out, a bad name, a file that cannot be
  // made, or the key read that took it away.
  const std::string& Why() const { return why_; }
  const std::string& Name() const { return name_; }
  void Release();

  // Every lock this node holds is given up, with a line in the sysop's log
  // for each: the kit does this as each key read begins.
  static void ReleaseAll(std::string_view because);

 private:
  std::string name_;
  std::string why_;
  int descriptor_ = -1;
};

// The largest shared file the kit reads.
inline constexpr std::size_t kSharedFileLimit = 1 << 20;

// The file NAME in the door's directory, whole; empty when there is none yet,
// nothing when it cannot be read (the sysop's log says why). Read it under
// the lock that guards it.
std::optional<std::string> DoorReadShared(std::string_view name);
// Replaces the file NAME in the door's directory with `bytes`, readers seeing
// the old file or the new, never half. Only while `lock` is still held: a
// lock given up since the file was read means another node may have changed
// it meanwhile, so nothing is written and the answer is false.
bool DoorWriteShared(const DoorLock& lock, std::string_view name, std::string_view bytes);

// How a message to another node went.
enum class NodeMessageSent {
  kSent,
  kNoSuchNode,    // no door is on line on that node
  kNotPublished,  // this session runs unwatched, so it knows no other node
  kFailed,        // it could not be written (the sysop's log says why)
};
// The longest message, in characters; a longer one is cut.
inline constexpr std::size_t kNodeMessageLength = 160;
// Sends a line of text (code page 437) to the caller on another node that
// shares this door's watch directory (`--watch-dir`, the directory
// `brinvale watch` lists). It is shown to that caller, with this node's
// number and this caller's name, when their door next reads a key.
NodeMessageSent DoorSendNodeMessage(int node, std::string_view text);
// Shows the messages that wait for this node's caller, oldest first, and
// takes them away; the kit calls it as each key read begins.
void DoorShowNodeMessages();

// What the kit runs as each key read begins (DoorState.OnKeyWait): gives up
// the locks and shows the messages. A door that puts a hook of its own there
// calls this from it.
void KitKeyWait();
