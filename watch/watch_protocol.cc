/*
 * Encodes, decodes and applies the framed messages between a door and its watchers. On the sending
 * side, Snapshot copies a page, Difference compares two copies, and Encode builds a frame through
 * Writer. On the receiving side, bytes go into Reader::Feed and Next is called until it returns
 * nothing; Next judges the header and lets Decode check the payload through Fields. Apply then
 * updates the watcher's copy, from which ToTextPage rebuilds a page. Encode and Decode must agree
 * byte for byte, and changes make sense only on top of the page they were computed from.
 */
#include "watch/watch_protocol.h"

#include <algorithm>
#include <utility>

#include "platform/base/result.h"

namespace watch {
namespace {

using platform::Failure;
using platform::Result;

constexpr std::size_t kCells =
    static_cast<std::size_t>(page::TextPage::kRows) * page::TextPage::kColumns;
// Four single bytes for window and cursor plus the 32-bit bell count, as PutState writes them.
constexpr std::size_t kStateSize = 8;
constexpr std::size_t kPageSize = kStateSize + 2 * kCells;
constexpr std::size_t kDoorHelloSize = 4 + 2 + 1 + 1;
constexpr std::size_t kWatcherHelloSize = 4 + 2 + 1;
constexpr std::size_t kStatusFixed = 1 + 4 + 4 + 4 + 1 + 1;

bool Printable(char c) {
  return c >= 0x20 && c < 0x7F;
}
constexpr std::size_t kMaxPayload = 0xFFFF;

class Writer {
 public:
  explicit Writer(Type type) {
    U8(static_cast<std::uint8_t>(type));
    // The length is not known yet, so two zero bytes hold its place until Done.
    U16(0);
  }
  void U8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void U16(std::uint16_t value) {
    // Low byte first: 0x1234 goes out as 34 12. U32 builds on this, so its low half goes first
    // too.
    U8(static_cast<std::uint8_t>(value & 0xFF));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value & 0xFFFF));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void Bytes(std::string_view bytes) { bytes_.append(bytes); }
  // Fills in the payload length.
  std::string Done() {
    std::size_t length = std::min(bytes_.size() - kHeaderSize, kMaxPayload);
    bytes_[1] = static_cast<char>(length & 0xFF);
    bytes_[2] = static_cast<char>(length >> 8);
    // Moves the buffer out, so a Writer makes one frame and is then finished.
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
};

// Reads the fields of one payload; any read past its end marks it short.
class Fields {
 public:
  explicit Fields(std::string_view payload) : rest_(payload) {}
  std::uint8_t U8() {
    if (rest_.empty()) {
      // The 0 returned here is only a filler. The mark is never cleared, so a caller may read
      // several fields and test once at the end.
      short_ = true;
      return 0;
    }
    auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  std::uint16_t U16() {
    // Read in its own statement because the order in which | evaluates its operands is not fixed,
    // and the low byte must be taken first.
    std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | (U8() << 8));
  }
  std::uint32_t U32() {
    std::uint32_t low = U16();
    return low | (std::uint32_t{U16()} << 16);
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::string_view Bytes(std::size_t count) {
    if (count > rest_.size()) {
      short_ = true;
      return {};
    }
    std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }
  bool Short() const { return short_; }
  // Left-over bytes fail too, so a payload with extra data is refused like one that is cut short.
  bool AllUsed() const { return rest_.empty() && !short_; }

 private:
  std::string_view rest_;
  bool short_ = false;
};

void PutState(Writer& out, const PageState& state) {
  out.U8(state.windowTop);
  out.U8(state.windowBottom);
  out.U8(state.cursorColumn);
  out.U8(state.cursorRow);
  out.U32(state.bells);
}

// Done when the state is one a page can be in.
Result<void> TakeState(Fields& in, PageState& state) {
  state.windowTop = in.U8();
  state.windowBottom = in.U8();
  state.cursorColumn = in.U8();
  state.cursorRow = in.U8();
  state.bells = in.U32();
  // Comes before the range checks, since missing bytes read as 0 and would be reported as a bad
  // window.
  if (in.Short()) return Failure{"page state cut short"};
  if (state.windowTop < 1 || state.windowBottom > page::TextPage::kRows ||
      state.windowTop > state.windowBottom) {
    return Failure{"window outside the page"};
  }
  // The cursor row counts from the top of the page, not of the window: with a window of 3 to 20,
  // row 2 is refused although it is on the page.
  if (state.cursorColumn < 1 || state.cursorColumn > page::TextPage::kColumns ||
      state.cursorRow < state.windowTop || state.cursorRow > state.windowBottom) {
    return Failure{"cursor outside the window"};
  }
  return {};
}

bool CheckMagic(Fields& in) {
  return in.Bytes(kMagic.size()) == kMagic;
}

// The largest payload each type may carry; 0 marks a type the side does not accept.
std::size_t Limit(Type type) {
  switch (type) {
    case Type::kDoorHello:
      return kDoorHelloSize;
    case Type::kPage:
      return kPageSize;
    case Type::kChanges:
      return kMaxPayload;
    case Type::kStatus:
      return kStatusFixed + kMaxScreenName + kMaxName;
    case Type::kEnd:
      // The end has no payload, so Next refuses any length above 0 and Decode has nothing left to
      // check.
      return 0;
    case Type::kWatcherHello:
      return kWatcherHelloSize;
    case Type::kKeys:
      return kMaxKeys;
  }
  return 0;
}

// The unused pointer only selects the overload by message type. This keeps each side to its own
// messages: a door's type sent to the door is unknown there.
bool Known(std::uint8_t type, const DoorMessage*) {
  return type >= 0x01 && type <= 0x05;
}
bool Known(std::uint8_t type, const WatcherMessage*) {
  return type == 0x81 || type == 0x82;
}

// Decodes one whole payload of a known type; a failure when it is malformed.
Result<DoorMessage> Decode(Type type, std::string_view payload, const DoorMessage*) {
  Fields in(payload);
  switch (type) {
    case Type::kDoorHello: {
      if (!CheckMagic(in)) break;
      DoorHello hello;
      // The version is not judged here; DoorFeed does that, so it can name both versions in its
      // error.
      hello.version = in.U16();
      hello.node = in.U8();
      std::uint8_t keys = in.U8();
      if (!in.AllUsed() || keys > 1) break;
      hello.keysAllowed = keys == 1;
      return DoorMessage{std::move(hello)};
    }
    case Type::kPage: {
      FullPage page;
      if (Result<void> taken = TakeState(in, page.state); !taken) return Failure{taken.Why()};
      for (auto& row : page.cells) {
        for (auto& cell : row) {
          cell.character = in.U8();
          cell.attribute = in.U8();
        }
      }
      // Reads past the end give zeros, so the loops above need no test of their own; a short page
      // is caught here.
      if (!in.AllUsed()) break;
      return DoorMessage{std::move(page)};
    }
    case Type::kChanges: {
      Changes changes;
      if (Result<void> taken = TakeState(in, changes.state); !taken) {
        return Failure{taken.Why()};
      }
      std::uint16_t count = in.U16();
      // A run holds at least one cell, so a page has no use for more runs than cells. A count of 0
      // is valid and carries just a new cursor, window or bell count.
      if (count > kCells) break;
      for (std::uint16_t i = 0; i < count && !in.Short(); ++i) {
        Changes::Run run;
        run.column = in.U8();
        run.row = in.U8();
        std::uint8_t cells = in.U8();
        // Both ends must lie on the row: column 10 with 5 cells ends at 10 + 5 - 1 = 14. The sum
        // is done in int, so it cannot wrap at 255. A run header cut short reads as zeros and is
        // refused here too.
        if (run.column < 1 || run.row < 1 || run.row > page::TextPage::kRows || cells == 0 ||
            run.column + cells - 1 > page::TextPage::kColumns) {
          return Failure{"changed cells outside the page"};
        }
        run.cells = std::string(in.Bytes(std::size_t{cells} * 2));
        changes.runs.push_back(std::move(run));
      }
      if (!in.AllUsed()) break;
      return DoorMessage{std::move(changes)};
    }
    case Type::kStatus: {
      Status status;
      status.node = in.U8();
      status.speed = in.I32();
      status.secondsLeft = in.I32();
      status.idleSeconds = in.I32();
      const std::uint8_t screenLength = in.U8();
      if (screenLength == 0 || screenLength > kMaxScreenName) break;
      status.screen = std::string(in.Bytes(screenLength));
      if (!std::all_of(status.screen.begin(), status.screen.end(), Printable)) break;
      std::uint8_t length = in.U8();
      if (length > kMaxName) break;
      status.userName = std::string(in.Bytes(length));
      if (!in.AllUsed()) break;
      return DoorMessage{std::move(status)};
    }
    case Type::kEnd:
      return DoorMessage{End{}};
    default:
      break;
  }
  return Failure{"malformed message"};
}

Result<WatcherMessage> Decode(Type type, std::string_view payload, const WatcherMessage*) {
  Fields in(payload);
  if (type == Type::kWatcherHello) {
    WatcherHello hello;
    bool magic = CheckMagic(in);
    hello.version = in.U16();
    std::uint8_t flags = in.U8();
    if (magic && in.AllUsed() && flags <= 1) {
      hello.wantsKeys = flags == 1;
      return WatcherMessage{hello};
    }
  } else if (type == Type::kKeys && !payload.empty()) {
    // A Keys message therefore holds at least one byte, and Limit has already kept it to kMaxKeys.
    return WatcherMessage{Keys{std::string(payload)}};
  }
  return Failure{"malformed message"};
}

}  // namespace

std::string Encode(const DoorHello& message) {
  Writer out(Type::kDoorHello);
  out.Bytes(kMagic);
  out.U16(message.version);
  out.U8(message.node);
  out.U8(message.keysAllowed ? 1 : 0);
  return out.Done();
}

std::string Encode(const FullPage& message) {
  Writer out(Type::kPage);
  PutState(out, message.state);
  for (const auto& row : message.cells) {
    for (const auto& cell : row) {
      out.U8(cell.character);
      out.U8(cell.attribute);
    }
  }
  return out.Done();
}

std::string Encode(const Changes& message) {
  Writer out(Type::kChanges);
  PutState(out, message.state);
  out.U16(static_cast<std::uint16_t>(message.runs.size()));
  for (const Changes::Run& run : message.runs) {
    out.U8(run.column);
    out.U8(run.row);
    // Two bytes make one cell, so the count sent is half the string's length; Decode doubles it
    // again.
    out.U8(static_cast<std::uint8_t>(run.cells.size() / 2));
    out.Bytes(run.cells);
  }
  return out.Done();
}

std::string Encode(const Status& message) {
  Writer out(Type::kStatus);
  out.U8(message.node);
  out.I32(message.speed);
  out.I32(message.secondsLeft);
  out.I32(message.idleSeconds);
  std::string screen = message.screen.substr(0, kMaxScreenName);
  if (screen.empty()) screen = kStartUpScreen;
  for (char& c : screen) {
    if (!Printable(c)) c = '?';
  }
  out.U8(static_cast<std::uint8_t>(screen.size()));
  out.Bytes(screen);
  // Cut to what Decode accepts, since a longer name would make the watcher's reader fail for good.
  // An empty name is valid and sends just its length of 0.
  std::string_view name = std::string_view(message.userName).substr(0, kMaxName);
  out.U8(static_cast<std::uint8_t>(name.size()));
  out.Bytes(name);
  return out.Done();
}

std::string Encode(const End&) {
  return Writer(Type::kEnd).Done();
}

std::string Encode(const WatcherHello& message) {
  Writer out(Type::kWatcherHello);
  out.Bytes(kMagic);
  out.U16(message.version);
  out.U8(message.wantsKeys ? 1 : 0);
  return out.Done();
}

std::string Encode(const Keys& message) {
  Writer out(Type::kKeys);
  out.Bytes(std::string_view(message.keys).substr(0, kMaxKeys));
  return out.Done();
}

template <typename Message>
void Reader<Message>::Feed(std::string_view bytes) {
  if (Failed()) return;
  // Drop what has been consumed before the buffer grows.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 4096) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

template <typename Message>
std::optional<Message> Reader<Message>::Next() {
  if (Failed() || Pending() < kHeaderSize) return std::nullopt;
  std::string_view rest = std::string_view(buffer_).substr(start_);
  auto type = static_cast<std::uint8_t>(rest[0]);
  // The casts matter where char is signed: a byte such as 0xC8 would otherwise set all the higher
  // bits. Length bytes 2C 01 give 44 + 256 = 300.
  std::size_t length =
      static_cast<std::uint8_t>(rest[1]) | (std::size_t{static_cast<std::uint8_t>(rest[2])} << 8);
  // Judged on the header alone, so a bad frame is refused before its payload is held.
  const Message* side = nullptr;
  if (!Known(type, side)) {
    error_ = "unknown message type " + std::to_string(type);
    return std::nullopt;
  }
  if (length > Limit(static_cast<Type>(type))) {
    error_ = "message of type " + std::to_string(type) + " too long";
    return std::nullopt;
  }
  // Nothing is consumed for an incomplete frame, so the next call starts again at the same header.
  if (rest.size() < kHeaderSize + length) return std::nullopt;
  Result<Message> message = Decode(static_cast<Type>(type), rest.substr(kHeaderSize, length), side);
  if (!message) {
    // Failed looks for a non-empty error, so without this fallback an empty reason would leave the
    // reader trying the same bad frame again.
    error_ = message.Why().empty() ? "malformed message" : message.Why();
    return std::nullopt;
  }
  start_ += kHeaderSize + length;
  return std::move(*message);
}

// The member functions are defined in this source file, so both readers must be instantiated here
// for other files to link against them.
template class Reader<DoorMessage>;
template class Reader<WatcherMessage>;

PageState StateOf(const page::TextPage& page) {
  PageState state;
  state.windowTop = static_cast<std::uint8_t>(page.WindowTop());
  state.windowBottom = static_cast<std::uint8_t>(page.WindowBottom());
  state.cursorColumn = static_cast<std::uint8_t>(page.WhereX());
  // WhereY counts from the top of the window, the message from the top of the page. With the
  // window at 3, WhereY 4 becomes row 4 + 3 - 1 = 6, and ToTextPage turns 6 back into 4.
  state.cursorRow = static_cast<std::uint8_t>(page.WhereY() + page.WindowTop() - 1);
  state.bells = static_cast<std::uint32_t>(page.Bells());
  return state;
}

FullPage Snapshot(const page::TextPage& page) {
  FullPage snapshot;
  snapshot.state = StateOf(page);
  for (int row = 1; row <= page::TextPage::kRows; ++row) {
    for (int column = 1; column <= page::TextPage::kColumns; ++column) {
      snapshot.cells[row - 1][column - 1] = page.At(column, row);
    }
  }
  return snapshot;
}

Changes Difference(const FullPage& before, const FullPage& after) {
  Changes changes;
  // Set even when no cell differs, so a moved cursor or a bell still reaches the watcher.
  changes.state = after.state;
  auto same = [](const page::TextPage::Cell& a, const page::TextPage::Cell& b) {
    return a.character == b.character && a.attribute == b.attribute;
  };
  for (int row = 0; row < page::TextPage::kRows; ++row) {
    int column = 0;
    while (column < page::TextPage::kColumns) {
      if (same(before.cells[row][column], after.cells[row][column])) {
        ++column;
        continue;
      }
      Changes::Run run;
      run.row = static_cast<std::uint8_t>(row + 1);
      run.column = static_cast<std::uint8_t>(column + 1);
      // A run carries on over short stretches of equal cells: a run header
      // costs as much as one and a half cells.
      int end = column;
      int equal = 0;
      for (int c = column; c < page::TextPage::kColumns; ++c) {
        if (same(before.cells[row][c], after.cells[row][c])) {
          // The third equal cell in a row ends the run. Changes at columns 5 and 8 go as one run
          // of four cells, but changes at 5 and 9 go as two runs. Since end stays just after the
          // last changed cell, equal cells at the tail are not sent.
          if (++equal > 2) break;
        } else {
          equal = 0;
          end = c + 1;
        }
      }
      for (int c = column; c < end; ++c) {
        run.cells.push_back(static_cast<char>(after.cells[row][c].character));
        run.cells.push_back(static_cast<char>(after.cells[row][c].attribute));
      }
      changes.runs.push_back(std::move(run));
      // The first cell of a run always differs, so end lies beyond column and the loop moves on.
      column = end;
    }
  }
  return changes;
}

void Apply(const FullPage& message, FullPage& copy) {
  copy = message;
}

void Apply(const Changes& message, FullPage& copy) {
  copy.state = message.state;
  for (const Changes::Run& run : message.runs) {
    std::size_t cells = run.cells.size() / 2;
    for (std::size_t i = 0; i < cells; ++i) {
      std::size_t column = run.column - 1 + i;
      // A run that leaves the page is cut at the edge. Column 0 becomes a huge unsigned number
      // here, so such a run draws nothing.
      if (run.row < 1 || run.row > page::TextPage::kRows || column >= page::TextPage::kColumns)
        break;
      page::TextPage::Cell& cell = copy.cells[run.row - 1][column];
      cell.character = static_cast<std::uint8_t>(run.cells[2 * i]);
      cell.attribute = static_cast<std::uint8_t>(run.cells[2 * i + 1]);
    }
  }
}

page::TextPage ToTextPage(const FullPage& copy) {
  page::TextPage page;
  for (int row = 1; row <= page::TextPage::kRows; ++row) {
    for (int column = 1; column <= page::TextPage::kColumns; ++column) {
      const page::TextPage::Cell& cell = copy.cells[row - 1][column - 1];
      page.PutText(column, row, std::string(1, static_cast<char>(cell.character)), cell.attribute);
    }
  }
  // The window is set before the cursor, whose row is given relative to the window's top.
  page.SetWindow(copy.state.windowTop, copy.state.windowBottom);
  page.GotoXY(copy.state.cursorColumn, copy.state.cursorRow - copy.state.windowTop + 1);
  return page;
}

}  // namespace watch
