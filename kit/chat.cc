#include "kit/chat.h"

#include <algorithm>
#include <string>

#include "door/door.h"
#include "kit/door_session.h"
#include "kit/sysop_notes.h"
#include "platform/seam/seam.h"

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kRubout = 127;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kNoteColour = 0x0F;  // white on black
// How often a page rings on the sysop's screen.
constexpr std::int32_t kRingSeconds = 3;

KitChat style;
bool chatting = false;
bool endAsked = false;
std::uint32_t chatsHeld = 0;

// Set by the local key filter of a chat: the key the loop gives came from
// the sysop's side.
bool sysopTyped = false;
KeyHook localBefore = &PassKey;

std::uint8_t MarkSysopKey(std::uint8_t key) {
  const std::uint8_t passed = localBefore(key);
  if (passed != 0) sysopTyped = true;
  return passed;
}

void UseColour(std::uint8_t attribute) {
  if (platform::Page().Attribute() != attribute) DoorSetColour(attribute);
}

std::string Elapsed(std::int32_t from) {
  std::int32_t seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClockSeconds()) -
                                                   static_cast<std::uint32_t>(from));
  if (seconds < 0) seconds = 0;
  return IntToText(seconds / 60) + ":" + TwoDigits(seconds % 60);
}

// The chat's screen: the row being typed and which side typed it, for the
// word wrap and for a turn to start on a row of its own.
class ChatScreen {
 public:
  ChatScreen() : width_(static_cast<std::size_t>(std::clamp(DoorScreenSize().width - 1, 1, 79))) {}

  void Take(const DoorKey& key, bool sysop) {
    if (key.name != kDoorKeyNone) return;
    const std::uint8_t c = key.character;
    if (c < 0x20 && c != '\r' && c != '\n' && c != kBackspace) return;
    if (sysop != sysopRow_ && !row_.empty()) NewRow();
    sysopRow_ = sysop;
    UseColour(sysop ? style.sysopColour : style.callerColour);
    if (c == '\r' || c == '\n') {
      NewRow();
    } else if (c == kBackspace || c == kRubout) {
      if (!row_.empty()) {
        row_.pop_back();
        DoorWrite("\b \b");
      }
    } else if (row_.size() < width_) {
      row_.push_back(static_cast<char>(c));
      DoorWrite(std::string(1, static_cast<char>(c)));
    } else if (c == ' ') {
      NewRow();
    } else {
      Wrap(static_cast<char>(c));
    }
  }

 private:
  void NewRow() {
    DoorWriteLn("");
    row_.clear();
  }

  // The word at the end of a full row goes on to the next with c.
  void Wrap(char c) {
    const std::size_t blank = row_.rfind(' ');
    std::string word;
    if (blank != std::string::npos && blank > 0) {
      word = row_.substr(blank + 1);
      const std::size_t n = word.size();
      DoorWrite(std::string(n, '\b') + std::string(n, ' '));
    }
    NewRow();
    row_ = word + c;
    DoorWrite(row_);
  }

  const std::size_t width_;
  std::string row_;
  bool sysopRow_ = false;
};

void Note(const std::string& text) {
  UseColour(kNoteColour);
  if (platform::Page().WhereX() != 1) DoorWriteLn("");
  DoorWriteLn(text);
}

}  // namespace

void UseChat(const KitChat& chat) {
  style = chat;
}

bool DoorChatting() {
  return chatting;
}

void DoorChat() {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk) return;
  if (chatting) {
    // The chat key pressed in a chat ends it.
    endAsked = true;
    return;
  }
  DoorRecord& s = DoorState;
  chatting = true;
  endAsked = false;
  ++chatsHeld;
  const bool counted = s.CountTime;
  const EventHook noteShown = s.OnNoteShown;
  const KeyHook filter = s.LocalKeyFilter;
  const std::uint8_t colour = platform::Page().Attribute();
  const std::string screen = ShownScreenName();
  const std::int32_t began = ClockSeconds();
  if (!style.timeRuns) s.CountTime = false;
  // The input the door waits at draws itself again once, after the chat.
  s.OnNoteShown = &DoNothing;
  localBefore = filter != nullptr ? filter : &PassKey;
  s.LocalKeyFilter = &MarkSysopKey;
  NameShownScreen("chat");
  platform::LogForSysop("sysop chat began");
  Note("* The sysop has come to chat with you.");
  ChatScreen chat;
  while (!endAsked && s.DoorError == kDoorOk) {
    sysopTyped = false;
    const DoorKey key = DoorReadKey(false);
    if (!key.IsKey()) continue;
    if (sysopTyped && key.IsCharacter(kEscape)) break;
    chat.Take(key, sysopTyped);
  }
  Note("* The chat has ended; back to the door.");
  platform::LogForSysop("sysop chat ended after " + Elapsed(began));
  UseColour(colour);
  NameShownScreen(screen);
  s.LocalKeyFilter = filter;
  s.OnNoteShown = noteShown;
  // The clock starts again from now, not from the loop's last look, which
  // was in the chat.
  if (!style.timeRuns) s.LastClock = ClockSeconds();
  s.CountTime = counted;
  chatting = false;
  endAsked = false;
  ++s.NotesShown;
  s.OnNoteShown();
}

bool DoorPageSysop(int seconds) {
  DoorCheck();
  if (DoorState.DoorError != kDoorOk || seconds <= 0) return false;
  const std::uint32_t before = chatsHeld;
  const std::string screen = ShownScreenName();
  const std::int32_t began = ClockSeconds();
  NameShownScreen("paging the sysop");
  platform::LogForSysop("the caller paged the sysop");
  DoorWrite("Paging the sysop");
  std::int32_t rung = began - kRingSeconds;
  bool gaveUp = false;
  while (chatsHeld == before && DoorState.DoorError == kDoorOk) {
    const std::int32_t now = ClockSeconds();
    if (now - began >= seconds) break;
    if (now - rung >= kRingSeconds) {
      rung = now;
      // The bell rings on the sysop's screen and for the watchers alone.
      platform::Page().Write("\x07");
      DoorWrite(".");
    }
    const DoorKey key = DoorReadKey(false);
    if (key.IsCharacter(kEscape)) {
      gaveUp = true;
      break;
    }
  }
  const bool answered = chatsHeld != before;
  NameShownScreen(screen);
  if (!answered) {
    DoorWriteLn("");
    DoorWriteLn(gaveUp ? "You stopped paging." : "The sysop is not answering.");
    platform::LogForSysop(std::string(gaveUp ? "the caller stopped the page after "
                                             : "the page went unanswered for ") +
                          Elapsed(began));
  }
  return answered;
}
