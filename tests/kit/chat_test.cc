#include "kit/chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/door_session.h"
#include "kit/kit.h"
#include "kit/screens/input.h"
#include "kit/screens/message_editor.h"
#include "kit/sysop_keys.h"
#include "platform/seam/system_log.h"
#include "tests/support/fakes.h"
#include "tests/support/vterm_screen.h"

namespace {

constexpr std::uint8_t kChatKey = KitFunctionKey(4);

class Chat : public DoorTest {
 protected:
  FakeNoteLog log;
  void SetUp() override {
    DoorTest::SetUp();
    platform::UseNoteLog(&log);
    UseChat({});
    NameShownScreen("main menu");
  }
  void TearDown() override {
    platform::UseNoteLog(nullptr);
    DoorTest::TearDown();
  }
  void Open(const KitSysopKeys& keys = {}, std::int32_t seconds = 3600) {
    UseSysopKeys(keys);
    OpenRemote(seconds);
  }
  // What the sysop does at a moment, counted in seconds from now.
  void SysopTypesAt(int seconds, std::string keys) {
    clock.InSeconds(seconds, [this, keys] {
      for (char c : keys) keyboard.keys.push_back(static_cast<std::uint8_t>(c));
    });
  }
  void SysopPressesChatKeyAt(int seconds) {
    SysopTypesAt(seconds, std::string{'\0', static_cast<char>(kChatKey)});
  }
  void CallerTypesAt(int seconds, std::string keys) {
    clock.InSeconds(seconds, [this, keys] { line.Queue(keys); });
  }
  // The caller's screen, from what was sent.
  int RowReading(const TerminalScreen& screen, const std::string& text) const {
    for (int row = 1; row <= TerminalScreen::kRows; ++row) {
      if (screen.RowText(row) == text) return row;
    }
    return 0;
  }
  int CallersBells() const {
    return static_cast<int>(std::count(line.sent.begin(), line.sent.end(), '\x07'));
  }
};

TEST_F(Chat, SysopsKeyStartsAChatInWhichBothSidesTypeEachInItsColour) {
  Open();
  DoorWrite("Again? ");
  SysopPressesChatKeyAt(1);
  SysopTypesAt(2, "Hello Jane\r");
  CallerTypesAt(3, "hi sysop");
  SysopTypesAt(4, "ok");
  SysopPressesChatKeyAt(5);
  CallerTypesAt(6, "y");
  EXPECT_EQ(DoorAnswer("YN"), 'Y');
  EXPECT_FALSE(DoorChatting());

  TerminalScreen screen;
  screen.Feed(line.sent);
  const int began = RowReading(screen, "* The sysop has come to chat with you.");
  ASSERT_GT(began, 0) << screen.Dump();
  EXPECT_EQ(screen.RowText(began + 1), "Hello Jane");
  EXPECT_EQ(screen.RowText(began + 2), "hi sysop");
  EXPECT_EQ(screen.RowText(began + 3), "ok") << "a turn of the other side starts a row";
  EXPECT_EQ(screen.RowText(began + 4), "* The chat has ended; back to the door.");
  EXPECT_EQ(screen.RowText(began + 5), "Again?") << "the prompt the door waits at, again";
  EXPECT_EQ(screen.Attribute(1, began + 1), 0x0E) << "the sysop's colour";
  EXPECT_EQ(screen.Attribute(1, began + 2), 0x0B) << "the caller's colour";
  EXPECT_EQ(screen.Attribute(1, began + 3), 0x0E);
  EXPECT_EQ(screen.DifferencesFrom(platform::Page(), 1, 24), "") << "the sysop sees the same";
  EXPECT_NE(log.Texts().find("sysop chat began"), std::string::npos);
  EXPECT_NE(log.Texts().find("sysop chat ended after 0:04"), std::string::npos) << log.Texts();
}

TEST_F(Chat, ColoursAreTheDoorsAndAvatarGetsNoAnsi) {
  KitChat chat;
  chat.sysopColour = 0x0C;
  chat.callerColour = 0x0A;
  UseChat(chat);
  UseSysopKeys({});
  OpenRemote(3600, kAvatar);
  SysopTypesAt(2, "s");
  CallerTypesAt(3, "c");
  SysopPressesChatKeyAt(4);
  DoorChat();
  EXPECT_EQ(line.sent.find('\x1b'), std::string::npos);
  // AVATAR's colour code is ^V^A and the attribute.
  EXPECT_NE(line.sent.find("\x16\x01\x0C"
                           "s"),
            std::string::npos);
  EXPECT_NE(line.sent.find("\x16\x01\x0A"
                           "c"),
            std::string::npos);
}

TEST_F(Chat, TypingWrapsAtTheCallersWidth) {
  line.screen = {30, 25};  // 29 characters a row
  Open();
  SysopTypesAt(1, "the quick brown fox jumps over the lazy dog");
  CallerTypesAt(2, "abcdefghijklmnopqrstuvwxyzabcdef");
  SysopPressesChatKeyAt(3);
  DoorChat();
  TerminalScreen screen;
  screen.Feed(line.sent);
  const int began = RowReading(screen, "* The sysop has come to chat with you.");
  ASSERT_GT(began, 0) << screen.Dump();
  EXPECT_EQ(screen.RowText(began + 1), "the quick brown fox jumps");
  EXPECT_EQ(screen.RowText(began + 2), "over the lazy dog");
  EXPECT_EQ(screen.RowText(began + 3), "abcdefghijklmnopqrstuvwxyzabc") << "a long word is cut";
  EXPECT_EQ(screen.RowText(began + 4), "def");
  EXPECT_EQ(screen.DifferencesFrom(platform::Page(), 1, 24), "");
}

TEST_F(Chat, CallersClockStandsStillWhileChattingUnlessTheDoorLetsItRun) {
  struct Case {
    const char* what;
    bool timeRuns;
    std::int32_t leastLeft, mostLeft;
  };
  const std::vector<Case> cases = {
      {"the kit's way: no time charged for the chat", false, 3600 - 3, 3600},
      {"a door that charges it", true, 3600 - 205, 3600 - 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ResetPage();
    DoorDefaults();
    keyboard.keys.clear();
    KitChat chat;
    chat.timeRuns = c.timeRuns;
    UseChat(chat);
    Open();
    SysopPressesChatKeyAt(1);
    SysopTypesAt(100, "still there?");
    SysopPressesChatKeyAt(200);
    CallerTypesAt(201, "n");
    EXPECT_EQ(DoorAnswer("YN"), 'N');
    EXPECT_GE(DoorState.SecondsLeft, c.leastLeft);
    EXPECT_LE(DoorState.SecondsLeft, c.mostLeft);
    EXPECT_TRUE(DoorState.CountTime) << "the clock runs again after the chat";
  }
}

TEST_F(Chat, EscOnTheSysopsSideEndsItAndOnTheCallersIsNoText) {
  Open();
  CallerTypesAt(1,
                "a\x1b"
                "b");
  SysopTypesAt(2, "\x1b");
  SysopPressesChatKeyAt(10);  // only if Esc did not end it
  DoorChat();
  EXPECT_NE(log.Texts().find("sysop chat ended after 0:02"), std::string::npos) << log.Texts();
  TerminalScreen screen;
  screen.Feed(line.sent);
  const int began = RowReading(screen, "* The sysop has come to chat with you.");
  ASSERT_GT(began, 0) << screen.Dump();
  EXPECT_EQ(screen.RowText(began + 1), "ab");
}

TEST_F(Chat, InactivityDoesNotEndAChatTheCallerSitsThrough) {
  Open();
  SysopPressesChatKeyAt(1);
  SysopPressesChatKeyAt(400);  // longer than the inactivity limit
  CallerTypesAt(401, "y");
  EXPECT_EQ(DoorAnswer("YN"), 'Y');
}

TEST_F(Chat, ChatKeyOffReachesTheDoor) {
  KitSysopKeys keys;
  keys.chat = 0;
  Open(keys);
  keyboard.keys = {0, kChatKey};
  const DoorKey key = DoorReadKey();
  EXPECT_EQ(key.name, kDoorKeyF1 + 3);
  EXPECT_EQ(line.sent.find("chat"), std::string::npos);
}

TEST_F(Chat, EditorIsDrawnAgainAfterAChat) {
  Open();
  keyboard.keys = {'h', 'i'};
  SysopPressesChatKeyAt(1);
  SysopTypesAt(2, "hello");
  SysopPressesChatKeyAt(3);
  std::string afterChat;
  clock.InSeconds(4, [&] {
    TerminalScreen screen;
    screen.Feed(line.sent);
    afterChat = screen.RowText(1) + "|" + screen.RowText(2) + "|" + screen.RowText(3);
    keyboard.keys.push_back(26);  // Ctrl+Z saves
  });
  const DoorEditorText text = DoorEditMessage({});
  EXPECT_EQ(afterChat, DoorEditorHelp({}, false) + "|hi|");
  EXPECT_EQ(text.lines, std::vector<std::string>{"hi"}) << "the sysop's chat is not the text";
}

TEST_F(Chat, PageRingsForTheSysopAndSaysWhetherTheSysopAnswered) {
  struct Case {
    const char* what;
    int chatAt;    // the sysop's chat key, 0: never
    int escapeAt;  // the caller's Esc, 0: never
    bool answered;
    std::string says;
    std::int32_t lasted;
    int rings;  // on the sysop's side: one at once, then one each three seconds
  };
  const std::vector<Case> cases = {
      {"nobody answers", 0, 0, false, "The sysop is not answering.", 10, 4},
      {"the sysop answers with a chat", 4, 0, true, "* The chat has ended; back to the door.", 6,
       2},
      {"the caller stops paging", 0, 5, false, "You stopped paging.", 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ResetPage();
    DoorDefaults();
    keyboard.keys.clear();
    line.sent.clear();
    log.lines.clear();
    NameShownScreen("main menu");
    Open();
    if (c.chatAt != 0) {
      SysopPressesChatKeyAt(c.chatAt);
      SysopPressesChatKeyAt(c.chatAt + 2);
    }
    if (c.escapeAt != 0) CallerTypesAt(c.escapeAt, "\x1b");
    std::string listed;
    clock.InSeconds(2, [&] { listed = ShownScreenName(); });
    const std::int32_t began = ClockSeconds();
    const int bellsBefore = platform::Page().Bells();
    EXPECT_EQ(DoorPageSysop(10), c.answered);
    EXPECT_EQ(ClockSeconds() - began, c.lasted);
    EXPECT_EQ(listed, "paging the sysop") << "the watchers' list shows the page";
    EXPECT_EQ(ShownScreenName(), "main menu") << "and the door's own screen after it";
    EXPECT_EQ(platform::Page().Bells() - bellsBefore, c.rings);
    EXPECT_EQ(CallersBells(), 0) << "the caller hears none";
    TerminalScreen screen;
    screen.Feed(line.sent);
    EXPECT_TRUE(screen.RowText(1).starts_with("Paging the sysop.")) << screen.Dump();
    EXPECT_GT(RowReading(screen, c.says), 0) << screen.Dump();
    EXPECT_NE(log.Texts().find("the caller paged the sysop"), std::string::npos);
  }
}

}  // namespace
