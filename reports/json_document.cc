#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codepage/cp437.h"
#include "door/door.h"
#include "reports/documents.h"

namespace {

// A character as it stands inside a JSON string: at most six bytes (an
// escape), kept in eight so that each is copied whole in one move.
struct Piece {
  std::uint8_t size = 0;
  char bytes[7] = {};
};

// A byte of UTF-8 as JSON carries it: the quote, the backslash and the control
// characters escaped, every other byte as it is.
Piece Escaped(std::uint8_t byte) {
  Piece piece;
  auto put = [&](std::string_view text) {
    std::memcpy(piece.bytes, text.data(), text.size());
    piece.size = static_cast<std::uint8_t>(text.size());
  };
  static constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '"':
      put("\\\"");
      break;
    case '\\':
      put("\\\\");
      break;
    case '\b':
      put("\\b");
      break;
    case '\f':
      put("\\f");
      break;
    case '\n':
      put("\\n");
      break;
    case '\r':
      put("\\r");
      break;
    case '\t':
      put("\\t");
      break;
    default:
      if (byte < 0x20) {
        const char code[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
        put(std::string_view(code, sizeof code));
      } else {
        put(std::string_view(reinterpret_cast<const char*>(&byte), 1));
      }
  }
  return piece;
}

struct Pieces {
  std::array<Piece, 256> utf8Bytes;  // a byte of UTF-8 text
  std::array<Piece, 256> cp437;      // a character of code page 437, as UTF-8
};

// On the heap, made by a report alone: in the program's zeroed data the table
// would stand between the door's own small variables and spread them over
// more pages.
const Pieces& PiecesOfJson() {
  static const std::unique_ptr<const Pieces> pieces = std::make_unique<const Pieces>([] {
    Pieces made;
    for (int value = 0; value < 256; ++value) {
      const auto byte = static_cast<std::uint8_t>(value);
      made.utf8Bytes[byte] = Escaped(byte);
      std::string utf8;
      codepage::AppendUtf8(utf8, codepage::Cp437ToUnicode(byte));
      Piece& piece = made.cp437[byte];
      for (char part : utf8) {
        const Piece escaped = Escaped(static_cast<std::uint8_t>(part));
        std::memcpy(piece.bytes + piece.size, escaped.bytes, escaped.size);
        piece.size = static_cast<std::uint8_t>(piece.size + escaped.size);
      }
    }
    return made;
  }());
  return *pieces;
}

// Writes JSON as it goes, laid out as a two-space indented dump: each member
// and element on a line of its own, an empty object or array as {} or [].
// Nothing is held but the open levels, so a list of any length costs nothing;
// each call takes room for the most it can write and copies into it.
class JsonWriter {
 public:
  explicit JsonWriter(DocumentBuffer& out) : out_(out) {}

  void OpenObject() { Open('{'); }
  void CloseObject() { Close('}'); }
  void OpenArray() { Open('['); }
  void CloseArray() { Close(']'); }

  // The keys are our own, with nothing to escape.
  void Key(std::string_view key) {
    char* at = Element(key.size() + 4);
    *at++ = '"';
    at = Copy(at, key);
    at = Copy(at, "\": ");
    out_.Commit(at);
    afterKey_ = true;
  }

  void Number(std::int64_t value) {
    char* at = Value(24);
    at = std::to_chars(at, at + 24, value).ptr;
    out_.Commit(at);
  }

  void Bool(bool value) {
    char* at = Value(5);
    out_.Commit(Copy(at, value ? "true" : "false"));
  }

  // One entry of the list of calls as an element of the open array, written
  // in one go: the list is most of a long document.
  void CallEntry(const ListedCall& call) {
    const std::size_t texts =
        call.name.size() + call.location.size() + call.logOn.size() + call.logOff.size();
    const std::size_t inner = 2 * (levels_.size() + 1);
    // Room for the member starts copied in whole slots, which may run past
    // the start they hold.
    const std::size_t size = 8 * texts + 7 * (inner + 24) + 5 * 24 + sizeof(Slot);
    if (size > DocumentBuffer::kRoom) {
      OpenObject();
      CallMembers(call, true);
      CloseObject();
      return;
    }
    char* at = Element(size);
    const std::array<std::string, kCallMembers>& starts = CallMemberStarts(inner);
    const auto& cp437 = pieces_.cp437;
    auto member = [&](CallMember which) {
      if (call_slots_fit_) {
        const Slot& slot = call_slots_[which];
        std::memcpy(at, slot.bytes, sizeof slot.bytes);
        at += slot.size;
        return;
      }
      const std::string& start = starts[which];
      std::memcpy(at, start.data(), start.size());
      at += start.size();
    };
    auto text = [&](const ShownBytes& shown) {
      const std::string_view bytes = shown.View();
      *at++ = '"';
      for (char byte : bytes) {
        const Piece& piece = cp437[static_cast<std::uint8_t>(byte)];
        std::memcpy(at, piece.bytes, 8);
        at += piece.size;
      }
      *at++ = '"';
    };
    *at++ = '{';
    member(kNumber);
    at = std::to_chars(at, at + 24, call.number).ptr;
    member(kName);
    text(call.name);
    member(kLocation);
    text(call.location);
    member(kCalls);
    at = std::to_chars(at, at + 24, call.calls).ptr;
    member(kNewUser);
    at = Copy(at, call.newUser ? "true" : "false");
    member(kLogOn);
    text(call.logOn);
    member(kLogOff);
    text(call.logOff);
    *at++ = '\n';
    std::memset(at, ' ', inner - 2);
    at += inner - 2;
    *at++ = '}';
    out_.Commit(at);
  }

  // The members of a call; the caller on line has no times of its own.
  void CallMembers(const ListedCall& call, bool withTimes) {
    Key("number");
    Number(call.number);
    Key("name");
    Cp437String(call.name.View());
    Key("location");
    Cp437String(call.location.View());
    Key("calls");
    Number(call.calls);
    Key("newUser");
    Bool(call.newUser);
    if (!withTimes) return;
    Key("logOn");
    Cp437String(call.logOn.View());
    Key("logOff");
    Cp437String(call.logOff.View());
  }

  // Code page 437 text, written as UTF-8 with JSON's escapes.
  void Cp437String(std::string_view cp437) { String(cp437, pieces_.cp437); }
  void Utf8String(std::string_view utf8) { String(utf8, pieces_.utf8Bytes); }

  // Hands a piece on once one has gathered; called between entries.
  void Pass() { out_.Pass(); }

 private:
  // A text in parts small enough for the buffer's room, eight bytes a
  // character at most.
  static constexpr std::size_t kTextPart = DocumentBuffer::kRoom / 8 - 2;

  struct Slot {
    char bytes[31] = {};
    std::uint8_t size = 0;
  };

  enum CallMember { kNumber, kName, kLocation, kCalls, kNewUser, kLogOn, kLogOff, kCallMembers };

  // What comes before each member's value in an entry, indented by `inner`:
  // worked out once for the list, so an entry copies each whole.
  const std::array<std::string, kCallMembers>& CallMemberStarts(std::size_t inner) {
    static constexpr std::array<std::string_view, kCallMembers> kKeys = {
        "number", "name", "location", "calls", "newUser", "logOn", "logOff"};
    if (call_starts_inner_ != inner) {
      for (std::size_t i = 0; i < kKeys.size(); ++i) {
        std::string& start = call_starts_[i];
        start = i == 0 ? "\n" : ",\n";
        start.append(inner, ' ');
        start += '"';
        start += kKeys[i];
        start += "\": ";
      }
      call_slots_fit_ = true;
      for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const std::string& start = call_starts_[i];
        if (start.size() > sizeof(Slot::bytes)) {
          call_slots_fit_ = false;
          break;
        }
        call_slots_[i] = Slot{};
        std::memcpy(call_slots_[i].bytes, start.data(), start.size());
        call_slots_[i].size = static_cast<std::uint8_t>(start.size());
      }
      call_starts_inner_ = inner;
    }
    return call_starts_;
  }

  void String(std::string_view text, const std::array<Piece, 256>& pieces) {
    char* at = Value(1);
    *at++ = '"';
    out_.Commit(at);
    do {
      const std::string_view part = text.substr(0, kTextPart);
      text.remove_prefix(part.size());
      at = out_.Room(8 * part.size() + 8);
      for (char byte : part) {
        const Piece& piece = pieces[static_cast<std::uint8_t>(byte)];
        std::memcpy(at, piece.bytes, 8);
        at += piece.size;
      }
      out_.Commit(at);
    } while (!text.empty());
    at = out_.Room(1);
    *at++ = '"';
    out_.Commit(at);
  }

  static char* Copy(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }

  // Room for `size` bytes after the start of a member of an object or an
  // element of an array on its own line.
  char* Element(std::size_t size) {
    const std::size_t indent = 2 * levels_.size();
    char* at = out_.Room(indent + 2 + size);
    if (levels_.empty()) return at;
    if (levels_.back()++ != 0) *at++ = ',';
    *at++ = '\n';
    std::memset(at, ' ', indent);
    return at + indent;
  }

  char* Value(std::size_t size) {
    if (afterKey_) {
      afterKey_ = false;
      return out_.Room(size);
    }
    return Element(size);
  }

  void Open(char bracket) {
    char* at = Value(1);
    *at++ = bracket;
    out_.Commit(at);
    levels_.push_back(0);
  }

  void Close(char bracket) {
    const std::size_t members = levels_.back();
    levels_.pop_back();
    const std::size_t indent = 2 * levels_.size();
    char* at = out_.Room(indent + 2);
    if (members != 0) {
      *at++ = '\n';
      std::memset(at, ' ', indent);
      at += indent;
    }
    *at++ = bracket;
    out_.Commit(at);
  }

  DocumentBuffer& out_;
  const Pieces& pieces_ = PiecesOfJson();
  std::vector<std::size_t> levels_;  // members written so far at each open level
  bool afterKey_ = false;
  std::array<std::string, kCallMembers> call_starts_;
  // The same starts in fixed slots, copied whole, when each fits one.
  std::array<Slot, kCallMembers> call_slots_;
  bool call_slots_fit_ = false;
  std::size_t call_starts_inner_ = 0;
};

void WriteEntry(const ListedCall& call, void* context) {
  JsonWriter& json = *static_cast<JsonWriter*>(context);
  json.CallEntry(call);
  json.Pass();
}

}  // namespace

void WriteJsonReport(DocumentBuffer& out) {
  JsonWriter json(out);
  // The program's name and version are known before anything is read, so the
  // document starts before the log is.
  json.OpenObject();
  json.Key("program");
  json.Utf8String(DoorState.ProgramName.str());
  json.Key("version");
  json.Utf8String(DoorState.ProgramVersion.str());
  json.Key("callers");
  json.OpenArray();
  TodaysCalls today = GatherTodaysCalls(&WriteEntry, &json);
  json.CloseArray();
  json.Key("online");
  json.OpenObject();
  json.CallMembers(today.online, false);
  json.CloseObject();
  json.Key("hiddenCalls");
  json.Number(today.hidden);
  json.Key("statistics");
  json.OpenObject();
  json.Key("lowestSpeed");
  json.Number(today.statisticsConfig.LowestSpeed);
  json.Key("highestSpeed");
  json.Number(today.statisticsConfig.HighestSpeed);
  json.Key("speeds");
  json.OpenArray();
  for (std::size_t i = 0; i < kSpeedItems.size(); ++i) {
    if (i == kLocalSpeedItem || !SpeedItemShown(i, today.statisticsConfig)) continue;
    json.OpenObject();
    json.Key("speed");
    json.Number(kSpeedItems[i].speed);
    json.Key("calls");
    json.Number(today.speeds[i]);
    json.CloseObject();
  }
  json.CloseArray();
  json.Key("localLogOns");
  json.Number(today.speeds[kLocalSpeedItem]);
  json.Key("newUsers");
  json.Number(today.newUsers);
  json.Key("calls");
  json.Number(today.times.calls);
  json.Key("totalMinutes");
  json.Number(today.times.totalMinutes);
  json.Key("averageMinutes");
  json.Number(today.times.AverageMinutes());
  json.CloseObject();
  json.CloseObject();
  out.Put("\n");
  out.Flush();
}
