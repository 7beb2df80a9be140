// Keys with names: a door that reads whole key presses tells a character
// from a cursor or function key, from the caller and from the sysop alike,
// and the read keeps DoorGetKey's guards.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "platform/line/fd_line.h"
#include "tests/support/fakes.h"

namespace {

class DoorKeys : public DoorTest {};

struct Expected {
  std::string text;   // as DoorKeyText gives it
  std::uint8_t code;  // what DoorGetKey gives for the same key press
};

void ExpectKeys(const std::vector<Expected>& expected) {
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.text);
    DoorKey key = DoorReadKey();
    EXPECT_TRUE(key.IsKey());
    EXPECT_EQ(DoorKeyText(key), e.text);
    EXPECT_EQ(key.code, e.code);
  }
}

TEST_F(DoorKeys, ACallersNamedKeyArrivesAsItselfAndNeverAsTheLetterOfItsCode) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  platform::FdLine real(ends[0], ends[0]);
  platform::UseLine(&real);
  InitDoor(1, 38400, "A", "A", 3600, kAnsi, 25);
  const std::string typed = "H\x1b[A\x1b[1;5C\x1bx\x1b[1;2A\x1b[G;\x1bOP\x1b[24;3~\x1b[Z\x01\r";
  ASSERT_EQ(::write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ExpectKeys({
      {"H", 'H'},
      {"Up", 'H'},
      {"Ctrl+Right", 0x74},
      {"Alt+x", 0x2D},
      {"Shift+Up", 'H'},
      {"Unknown", 0x1B},
      {";", ';'},
      {"F1", ';'},
      {"Alt+F12", 0x8C},
      {"Shift+Tab", 0x0F},
      {"Ctrl+A", 1},
      {"Enter", 13},
  });
  DoorKey none = DoorReadKey(false);
  EXPECT_FALSE(none.IsKey()) << "nothing typed: no key";
  EXPECT_TRUE(DoorState.WaitForKey) << "the door's own choice is kept";
  platform::UseLine(nullptr);
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST_F(DoorKeys, TheSysopsExtendedKeyArrivesAsItselfAndAKeyOfBothBytesAsACharacter) {
  OpenRemote();
  keyboard.keys = {0, 72, 'H', 0, 0x74, 0, 0x2D, 0, 0x3B, 0x1B, 0, 0x0F};
  ExpectKeys({
      {"Up", 72},
      {"H", 'H'},
      {"Ctrl+Right", 0x74},
      {"Alt+x", 0x2D},
      {"F1", 0x3B},
      {"Esc", 0x1B},
      {"Shift+Tab", 0x0F},
  });
  EXPECT_EQ(DoorState.IdleSeconds, 0);
}

std::vector<std::uint8_t> filtered;

std::uint8_t EatF1(std::uint8_t key) {
  filtered.push_back(key);
  return key == 0x3B ? 0 : key;
}

TEST_F(DoorKeys, TheKeyFilterSeesTheBytesDoorGetKeyWouldGiveItAndMayEatAKey) {
  OpenRemote();
  filtered.clear();
  DoorState.LocalKeyFilter = &EatF1;
  keyboard.keys = {0, 0x3B, 0, 72};
  DoorKey key = DoorReadKey();
  EXPECT_TRUE(key.Is(kDoorKeyUp)) << DoorKeyText(key);
  EXPECT_EQ(filtered, (std::vector<std::uint8_t>{0, 0x3B, 0, 72}));
}

TEST_F(DoorKeys, TheReadKeepsTheGuardsOfTheSession) {
  OpenRemote(30);
  clock.AdvanceSeconds(31);
  EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
  EXPECT_NE(line.sent.find("* Daily time limit has been exceeded!"), std::string::npos)
      << line.sent;

  SetUp();
  OpenRemote();
  line.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { DoorReadKey(false); }), 0) << "a lost carrier ends it";
}

TEST(DoorKeyText, NamesEachKeyAsASysopReadsIt) {
  struct Case {
    DoorKey key;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{kDoorKeyNone, 'q', 0, 'q'}, "q"},
      {{kDoorKeyNone, 8, 0, 8}, "Backspace"},
      {{kDoorKeyNone, 127, 0, 127}, "Backspace"},
      {{kDoorKeyNone, 127, kDoorAlt, 0x0E}, "Alt+Backspace"},
      {{kDoorKeyNone, 27, kDoorAlt, 1}, "Alt+Esc"},
      {{kDoorKeyNone, 32, 0, 32}, "Space"},
      {{kDoorKeyF1, 0, kDoorCtrl | kDoorShift, 0x5E}, "Ctrl+Shift+F1"},
      {{kDoorKeyF12, 0, 0, 0x86}, "F12"},
      {{kDoorKeyPageDown, 0, kDoorAlt, 0xA1}, "Alt+PgDn"},
      {{kDoorKeyDelete, 0, 0, 0x53}, "Del"},
      {{kDoorKeyNone, 0, 0, 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DoorKeyText(c.key), c.text);
}

}  // namespace
