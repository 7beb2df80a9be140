#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "reports/caller_log.h"
#include "settings/config_record.h"

// The decisions both screens make about the day's calls, kept in one place so
// that the screens and every report of them count alike.

// The caller log's file name as the configuration places it.
std::string CallerLogPath();

// Minutes from HH:MM, as the statistics count a call's length.
std::int32_t MinutesOfDay(std::string_view time);
std::int32_t CallLength(std::string_view logOn, std::string_view logOff);

struct SpeedItem {
  std::uint16_t speed;
  const char* label;
};

// The speeds the statistics count, in the order they are shown; the last
// item, speed 0, stands for the local log-ons.
inline constexpr std::size_t kSpeedItemCount = 18;
inline constexpr std::size_t kLocalSpeedItem = 17;
extern const std::array<SpeedItem, kSpeedItemCount> kSpeedItems;

// An item is shown when its speed lies in the configured range; the local
// log-ons are always shown.
bool SpeedItemShown(std::size_t item, const ConfigFields& config);

using SpeedCounts = std::array<std::int32_t, kSpeedItemCount>;

struct CallTimes {
  std::int64_t totalMinutes = 0;
  std::int64_t calls = 0;
  // Whole minutes, the remainder dropped; 0 for a log without calls.
  std::int64_t AverageMinutes() const { return calls == 0 ? 0 : totalMinutes / calls; }
};

// The statistics of every call from the log's position to its end, hidden
// ones too, in one pass: a speed that is not an item is not counted.
struct CallFigures {
  SpeedCounts speeds{};
  CallTimes times;
};
CallFigures CountCallFigures(CallerLog& log);

// A call with any flag set is left out of the list, takes no number and is
// not counted as a new user.
inline bool IsListed(const LastCallRecord& call) {
  return call.CallFlags == 0;
}
inline bool IsListed(const LastCallView& call) {
  return call.CallFlags() == 0;
}
inline bool IsNewUser(std::int32_t callCount) {
  return callCount == 1;
}

// A caller's text as the screens show it, in
// code page 437: names, handles and locations come from callers, and a
// control byte in them must not reach the next caller's terminal or the
// sysop's screen, so each reads as '?'. Kept in place: every text of the log and of the exit
// information is at most a length byte long, so a line of the list is
// filled again and again without touching the heap.
class ShownBytes {
 public:
  static constexpr std::size_t kRoom = 255;
  ShownBytes() = default;
  explicit ShownBytes(std::string_view callerText) { Put(callerText); }
  void Put(std::string_view callerText) {
    size_ = std::min(callerText.size(), kRoom);
    // Eight bytes with none below 20h and no 7Fh are copied as one word: a
    // report puts every text of a long log through here.
    std::size_t i = 0;
    for (; i + 8 <= size_; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, callerText.data() + i, sizeof word);
      constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
      const std::uint64_t deletes = word ^ (0x7F * kOnes);
      if ((((word - 0x20 * kOnes) & ~word) | ((deletes - kOnes) & ~deletes)) & kHighs) break;
      std::memcpy(bytes_ + i, &word, sizeof word);
    }
    for (; i < size_; ++i) {
      const auto byte = static_cast<unsigned char>(callerText[i]);
      bytes_[i] = byte < 0x20 || byte == 0x7F ? '?' : callerText[i];
    }
  }
  std::string_view View() const { return {bytes_, size_}; }
  std::size_t size() const { return size_; }

 private:
  char bytes_[kRoom];
  std::size_t size_ = 0;
};

// One line of the callers screen, its texts as shown.
struct ListedCall {
  std::int32_t number = 0;
  ShownBytes name;
  ShownBytes location;
  std::int32_t calls = 0;
  bool newUser = false;
  ShownBytes logOn;  // empty for the caller on line
  ShownBytes logOff;
};

// Everything but the list itself, which is handed on call by call as it is
// read, so that no report holds the day in memory.
struct TodaysCalls {
  std::int32_t hidden = 0;
  ListedCall online;  // the caller now on line, numbered after the listed calls
  std::int32_t newUsers = 0;
  ConfigFields statisticsConfig;  // as the statistics screen reads it again
  SpeedCounts speeds{};
  CallTimes times;
};

// Reads the caller log and the exit information from the paths a session
// uses, in the order the two screens read them, the configuration again
// before the figures; each listed call goes to `listed` as it is read. A file
// that cannot be opened or read is the run-time error stop, as in a session.
using ListedCallSink = void (*)(const ListedCall& call, void* context);
TodaysCalls GatherTodaysCalls(ListedCallSink listed, void* context);
