#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "page/text_page.h"

// The messages between a running door and the sysop's watchers on its socket.
// Every message is a frame: a type byte, a 16-bit little-endian payload length
// and the payload, whose fields are little-endian and whose length each type
// bounds. Both sides open with a hello that names the protocol version.
namespace watch {

inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::string_view kMagic = "BRVW";
inline constexpr std::size_t kHeaderSize = 3;
inline constexpr std::size_t kMaxKeys = 64;
inline constexpr std::size_t kMaxName = 35;

enum class Type : std::uint8_t {
  // Door to watcher.
  kDoorHello = 0x01,
  kPage = 0x02,
  kChanges = 0x03,
  kStatus = 0x04,
  kEnd = 0x05,
  // Watcher to door.
  kWatcherHello = 0x81,
  kKeys = 0x82,
};

// Which part of the run the door is in.
enum class Screen : std::uint8_t { kStartUp = 0, kCallers = 1, kStatistics = 2 };
std::string_view ScreenName(Screen screen);

struct DoorHello {
  std::uint16_t version = kVersion;
  std::uint8_t node = 0;
  bool keysAllowed = false;  // the watcher asked for them and will be heard
};

// Where the page's window and cursor are (absolute rows), and how many bells
// the page has rung so far, so a watcher can ring the ones it has not heard.
struct PageState {
  std::uint8_t windowTop = 1;
  std::uint8_t windowBottom = 25;
  std::uint8_t cursorColumn = 1;
  std::uint8_t cursorRow = 1;
  std::uint32_t bells = 0;
  bool operator==(const PageState&) const = default;
};

struct FullPage {
  PageState state;
  page::TextPage::Cell cells[page::TextPage::kRows][page::TextPage::kColumns];
};

// Cells that changed, as runs within one row.
struct Changes {
  PageState state;
  struct Run {
    std::uint8_t column = 1;
    std::uint8_t row = 1;
    std::string cells;  // character, attribute, character, attribute...
  };
  std::vector<Run> runs;
};

struct Status {
  std::uint8_t node = 0;
  std::int32_t speed = 0;
  std::int32_t secondsLeft = 0;
  std::int32_t idleSeconds = 0;
  Screen screen = Screen::kStartUp;
  std::string userName;  // code page 437, at most kMaxName
  bool operator==(const Status&) const = default;
};

struct End {};

struct WatcherHello {
  std::uint16_t version = kVersion;
  bool wantsKeys = false;
};

struct Keys {
  std::string keys;  // 1 to kMaxKeys bytes, as the door's keyboard reads them
};

using DoorMessage = std::variant<DoorHello, FullPage, Changes, Status, End>;
using WatcherMessage = std::variant<WatcherHello, Keys>;

std::string Encode(const DoorHello& message);
std::string Encode(const FullPage& message);
std::string Encode(const Changes& message);
std::string Encode(const Status& message);
std::string Encode(const End& message);
std::string Encode(const WatcherHello& message);
std::string Encode(const Keys& message);

// Cuts a byte stream into messages. Feed what arrives; Next gives whole
// messages in order. Once a frame is malformed (unknown type, a length its type
// does not allow, a field out of range) the reader stays failed and says why.
template <typename Message>
class Reader {
 public:
  void Feed(std::string_view bytes);
  std::optional<Message> Next();
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  // Bytes held that do not yet make a whole message.
  std::size_t Pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
  std::string error_;
};

using DoorReader = Reader<DoorMessage>;
using WatcherReader = Reader<WatcherMessage>;

// The page and its state as they stand, taken for sending.
FullPage Snapshot(const page::TextPage& page);
PageState StateOf(const page::TextPage& page);
// What must be sent to bring a watcher that holds `before` to `after`.
Changes Difference(const FullPage& before, const FullPage& after);
// Applies a message to a watcher's copy (the reader has checked its bounds).
void Apply(const FullPage& message, FullPage& copy);
void Apply(const Changes& message, FullPage& copy);
// A page::TextPage that shows the copy, cursor and window included.
page::TextPage ToTextPage(const FullPage& copy);

}  // namespace watch
