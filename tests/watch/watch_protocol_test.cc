/*
 * Checks the binary protocol between a door and its watchers, from exact bytes up to randomly
 * damaged streams. Messages are turned into bytes by Encode or built by hand with Frame, fed to a
 * DoorReader (for what a door sends) or a WatcherReader (for what a watcher sends), and taken out
 * again with Next until it yields nothing. Since Next yields nothing both when bytes are still
 * lacking and when the reader has failed, tests of bad input ask Failed as well. Pages go through
 * Snapshot, Difference and Apply, and the copy must end up equal to the source.
 */
#include "watch/watch_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace watch;
using page::TextPage;

// Builds a frame by hand, so that a test can send payloads Encode would not produce. The header is
// the type byte and a 16-bit length, low byte first: a payload of 4008 bytes (0x0FA8) gives A8 0F.
// A payload above 65535 bytes would lose the upper part of its length.
std::string Frame(std::uint8_t type, std::string_view payload) {
  std::string frame;
  frame.push_back(static_cast<char>(type));
  frame.push_back(static_cast<char>(payload.size() & 0xFF));
  frame.push_back(static_cast<char>(payload.size() >> 8));
  frame.append(payload);
  return frame;
}

template <typename Reader>
auto ReadAll(Reader& reader, std::string_view bytes) {
  reader.Feed(bytes);
  // The element type is worked out from what Next yields, so one helper serves both readers;
  // decltype does not evaluate the call, so no message is lost here.
  std::vector<std::decay_t<decltype(*reader.Next())>> messages;
  while (auto message = reader.Next()) messages.push_back(*message);
  return messages;
}

// A page with every cell its own, so a misplaced cell shows.
TextPage Patterned(int seed) {
  TextPage page;
  for (int row = 1; row <= TextPage::kRows; ++row) {
    for (int column = 1; column <= TextPage::kColumns; ++column) {
      // Raising the seed by one moves the letter and the attribute of every cell by one step, so
      // pages with neighbouring seeds differ everywhere. Row 1, column 1 with seed 1 gives (7 + 3
      // + 1) % 26 = 11, an 'L'.
      auto character = static_cast<char>('A' + (row * 7 + column * 3 + seed) % 26);
      auto attribute = static_cast<std::uint8_t>((row + column * 5 + seed) & 0xFF);
      page.PutText(column, row, std::string(1, character), attribute);
    }
  }
  // The window and the cursor get values of their own as well, so that a state lost on the way
  // shows up in SamePage.
  page.SetWindow(1, 23);
  page.GotoXY(17, 4);
  return page;
}

// Compares the window and cursor state first, then both bytes of each cell. The cells are indexed
// from 0, row first, whereas PutText counts from 1 and takes the column first.
bool SamePage(const FullPage& a, const FullPage& b) {
  if (!(a.state == b.state)) return false;
  for (int r = 0; r < TextPage::kRows; ++r) {
    for (int c = 0; c < TextPage::kColumns; ++c) {
      if (a.cells[r][c].character != b.cells[r][c].character ||
          a.cells[r][c].attribute != b.cells[r][c].attribute) {
        return false;
      }
    }
  }
  return true;
}

TEST(WatchProtocol, HellosAreLittleEndianFramesWithTheMagicAndVersion) {
  DoorHello door;
  door.node = 7;
  door.keysAllowed = true;
  // The literal is split after the length because a hex escape takes in all hex digits that
  // follow, and the B of the magic is one. The size is given because the bytes contain zeros: 3 of
  // header, then 4 of magic, 2 of version, 1 of node and 1 of flags make 11.
  EXPECT_EQ(Encode(door), std::string("\x01\x08\x00"
                                      "BRVW\x01\x00\x07\x01",
                                      11));
  WatcherHello watcher;
  watcher.wantsKeys = true;
  EXPECT_EQ(Encode(watcher), std::string("\x81\x07\x00"
                                         "BRVW\x01\x00\x01",
                                         10));
  EXPECT_EQ(Encode(End{}), std::string("\x05\x00\x00", 3));
  // A zero is an ordinary byte among keys; the frame's length says where they end.
  EXPECT_EQ(Encode(Keys{std::string("\0\x48", 2)}), std::string("\x82\x02\x00\x00\x48", 5));
}

TEST(WatchProtocol, StatusFieldsAreEncodedInOrder) {
  Status status;
  status.node = 3;
  status.speed = 0x01020304;
  status.secondsLeft = -2;
  status.idleSeconds = 300;
  status.screen = Screen::kStatistics;
  status.userName = "Jo";
  // Laid out as node (1 byte), speed, seconds left and idle seconds (4 each), screen (1), name
  // length (1) and name: 15 + 2 = 17 bytes. Numbers go low byte first, so 300 (0x012C) is 2C 01 00
  // 00, and -2 is sent in two's complement.
  const std::string payload(
      "\x03"
      "\x04\x03\x02\x01"
      "\xFE\xFF\xFF\xFF"
      "\x2C\x01\x00\x00"
      "\x02"
      "\x02Jo",
      17);
  EXPECT_EQ(Encode(status), Frame(0x04, payload));
  DoorReader reader;
  auto messages = ReadAll(reader, Encode(status));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(std::get<Status>(messages[0]), status);
}

// A reader refuses a name over the bound, as a malformed case below shows, so the cut has to be
// made while encoding or this status would not arrive.
TEST(WatchProtocol, NamesAreCutToTheirBound) {
  Status status;
  status.userName = std::string(50, 'x');
  DoorReader reader;
  auto messages = ReadAll(reader, Encode(status));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(std::get<Status>(messages[0]).userName, std::string(kMaxName, 'x'));
}

TEST(WatchProtocol, EveryMessageSurvivesTheStreamCutAtAnyByte) {
  FullPage page = Snapshot(Patterned(1));
  Changes changes = Difference(page, Snapshot(Patterned(2)));
  Status status;
  status.userName = "John Doe";
  status.secondsLeft = 3599;
  std::string stream =
      Encode(DoorHello{}) + Encode(status) + Encode(page) + Encode(changes) + Encode(End{});
  DoorReader reader;
  std::vector<DoorMessage> messages;
  for (char byte : stream) {
    // The view points at the loop's variable, which the next turn overwrites, so the reader must
    // keep its own copy of the bytes. After most of them Next has to report nothing yet without
    // taking the partial frame for a failure.
    reader.Feed(std::string_view(&byte, 1));
    while (auto message = reader.Next()) messages.push_back(*message);
  }
  ASSERT_FALSE(reader.Failed()) << reader.Error();
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<DoorHello>(messages[0]));
  EXPECT_EQ(std::get<Status>(messages[1]), status);
  EXPECT_TRUE(SamePage(std::get<FullPage>(messages[2]), page));
  EXPECT_EQ(std::get<Changes>(messages[3]).runs.size(), changes.runs.size());
  EXPECT_TRUE(std::holds_alternative<End>(messages[4]));
  // No byte may be left over once the last frame has been read.
  EXPECT_EQ(reader.Pending(), 0u);
}

TEST(WatchProtocol, ChangesBringACopyToTheNewPage) {
  struct Case {
    const char* name;
    TextPage before;
    TextPage after;
  };
  TextPage blank;
  TextPage oneCell = blank;
  oneCell.PutText(80, 25, "X", 0x1F);
  TextPage statusTick = Patterned(3);
  statusTick.PutText(65, 25, "0:16", 0x3F);
  statusTick.Write("\a");
  const std::vector<Case> cases = {
      {"nothing changed", Patterned(3), Patterned(3)},
      {"the last cell", blank, oneCell},
      {"two figures and a bell", Patterned(3), statusTick},
      {"every cell", Patterned(4), Patterned(5)},
      {"back to blank", Patterned(6), blank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FullPage copy = Snapshot(c.before);
    FullPage target = Snapshot(c.after);
    Changes changes = Difference(copy, target);
    DoorReader reader;
    auto messages = ReadAll(reader, Encode(changes));
    ASSERT_EQ(messages.size(), 1u) << reader.Error();
    // Changes hold only what differs from the page they were taken against, so they are applied to
    // a copy of exactly that page.
    Apply(std::get<Changes>(messages[0]), copy);
    EXPECT_TRUE(SamePage(copy, target));
    EXPECT_EQ(ToTextPage(copy).Dump(), c.after.Dump());
    EXPECT_EQ(ToTextPage(copy).WhereX(), c.after.WhereX());
    EXPECT_EQ(ToTextPage(copy).WhereY(), c.after.WhereY());
  }
  // Equal pages give no runs, yet the "nothing changed" case above still reads one message,
  // because the state travels even without cells.
  EXPECT_TRUE(Difference(Snapshot(blank), Snapshot(blank)).runs.empty());
  EXPECT_EQ(Difference(Snapshot(blank), Snapshot(oneCell)).runs.size(), 1u);
}

TEST(WatchProtocol, AMalformedWatcherMessageFailsTheReader) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string magic = "BRVW";
  // Apart from the fault named, the cases are kept well formed. The door's page has the true size
  // of a page, 8 bytes of state and 80 x 25 x 2 of cells, and the last case is a bare header
  // announcing 65535 bytes.
  const std::vector<Case> cases = {
      {"unknown type", Frame(0x99, "")},
      {"a door's message", Encode(End{})},
      {"a door's page", Frame(0x02, std::string(4008, '\1'))},
      {"hello without the magic", Frame(0x81, std::string("BRVX\x01\x00\x00", 7))},
      {"hello cut short", Frame(0x81, magic + std::string("\x01\x00", 2))},
      {"hello with trailing bytes", Frame(0x81, magic + std::string("\x01\x00\x00\x00", 4))},
      {"hello with unknown flags", Frame(0x81, magic + std::string("\x01\x00\x02", 3))},
      {"no keys", Frame(0x82, "")},
      {"more keys than a message may carry", Frame(0x82, std::string(kMaxKeys + 1, 'k'))},
      {"a length far past any bound", std::string("\x82\xFF\xFF", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatcherReader reader;
    // A well-formed hello first, so the failure is the bad frame's own.
    auto messages = ReadAll(reader, Encode(WatcherHello{}) + c.bytes);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(reader.Failed());
    EXPECT_FALSE(reader.Error().empty());
    // Frames have no marker to search for, so after a bad one the start of the next cannot be
    // found; even a correct hello must not revive the reader.
    reader.Feed(Encode(WatcherHello{}));
    EXPECT_FALSE(reader.Next().has_value()) << "a failed reader stays failed";
  }
}

TEST(WatchProtocol, AnOverlongHeaderIsRefusedBeforeItsPayloadArrives) {
  WatcherReader reader;
  // The length reads 0x1000, or 4096. Waiting for the payload before judging it would let a
  // watcher make the door store that much, so the header alone must fail the reader.
  reader.Feed(std::string("\x82\x00\x10", 3));
  EXPECT_FALSE(reader.Next().has_value());
  EXPECT_TRUE(reader.Failed());
}

TEST(WatchProtocol, AMalformedDoorMessageFailsTheReader) {
  const std::string state("\x01\x19\x01\x01\0\0\0\0", 8);  // window 1-25, cursor 1,1
  // The runs start with a 16-bit count; a run is its column, row and number of cells, followed by
  // a character and an attribute for each cell.
  auto changes = [&](std::string_view runs) { return Frame(0x03, state + std::string(runs)); };
  auto status = [](std::uint8_t screen, std::uint8_t length, std::string_view name) {
    // Thirteen zero bytes stand for the node, the speed, the seconds left and the idle seconds: 1
    // + 4 + 4 + 4.
    std::string payload(13, '\0');
    payload.push_back(static_cast<char>(screen));
    payload.push_back(static_cast<char>(length));
    payload.append(name);
    return Frame(0x04, payload);
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Many cases sit just past a limit: a run of 2 cells from column 80 (0x50), 2001 runs (0x07D1)
  // for 2000 cells, a cursor in row 24 of a window that ends at 23. Their frame lengths are right,
  // so it is the content that must be refused.
  const std::vector<Case> cases = {
      {"a watcher's message", Encode(WatcherHello{})},
      {"page cut short", Frame(0x02, state + std::string(3999, 'x'))},
      {"page window upside down",
       Frame(0x02, std::string("\x10\x05\x01\x10\0\0\0\0", 8) + std::string(4000, 'x'))},
      {"page cursor past the window",
       Frame(0x02, std::string("\x01\x17\x01\x18\0\0\0\0", 8) + std::string(4000, 'x'))},
      {"page cursor in column 81",
       Frame(0x02, std::string("\x01\x19\x51\x01\0\0\0\0", 8) + std::string(4000, 'x'))},
      {"run past the row's end", changes(std::string("\x01\x00\x50\x01\x02XaYb", 9))},
      {"run of no cells", changes(std::string("\x01\x00\x01\x01\x00", 5))},
      {"run in row 26", changes(std::string("\x01\x00\x01\x1A\x01Xa", 7))},
      {"run in column 0", changes(std::string("\x01\x00\x00\x01\x01Xa", 7))},
      {"fewer cells than the run says", changes(std::string("\x01\x00\x01\x01\x03XaYb", 9))},
      {"more runs than cells", changes(std::string("\xD1\x07", 2))},
      {"trailing bytes after the runs", changes(std::string("\x00\x00\x00", 3))},
      {"status with an unknown screen", status(3, 0, "")},
      {"status name too long", status(0, 36, std::string(36, 'n'))},
      {"status name shorter than said", status(0, 5, "abc")},
      {"end with a payload", Frame(0x05, "x")},
      {"hello with a payload too long", Frame(0x01, std::string("BRVW\x01\x00\x01\x00\x00", 9))},
      {"hello allowing keys twice over", Frame(0x01, std::string("BRVW\x01\x00\x01\x02", 8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorReader reader;
    // The End behind the bad frame must not come out either, hence one message, the hello.
    auto messages = ReadAll(reader, Encode(DoorHello{}) + c.bytes + Encode(End{}));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(reader.Failed());
  }
}

TEST(WatchProtocol, DamagedStreamsNeverYieldAnythingOutOfBounds) {
  FullPage page = Snapshot(Patterned(7));
  Status status;
  status.userName = "John Doe";
  const std::string stream = Encode(DoorHello{}) + Encode(status) + Encode(page) +
                             Encode(Difference(page, Snapshot(Patterned(8)))) + Encode(End{});
  // A fixed seed makes a failing trial come back the same on the next run.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return seed >> 8;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    std::string damaged = stream;
    for (int flips = 1 + static_cast<int>(next() % 4); flips > 0; --flips) {
      // The right side of an assignment is evaluated first since C++17, so the new value is drawn
      // before the position and the sequence does not depend on the compiler.
      damaged[next() % damaged.size()] = static_cast<char>(next() & 0xFF);
    }
    DoorReader reader;
    for (const DoorMessage& message : ReadAll(reader, damaged)) {
      if (const auto* changes = std::get_if<Changes>(&message)) {
        for (const Changes::Run& run : changes->runs) {
          ASSERT_GE(run.column, 1);
          ASSERT_GE(run.row, 1);
          ASSERT_LE(run.row, TextPage::kRows);
          ASSERT_FALSE(run.cells.empty());
          ASSERT_EQ(run.cells.size() % 2, 0u);
          // Cells take two bytes, so a run ends in column - 1 + size / 2. One cell in column 80
          // gives 79 + 1 = 80 and still fits.
          ASSERT_LE(run.column - 1 + run.cells.size() / 2, std::size_t{TextPage::kColumns});
        }
      } else if (const auto* full = std::get_if<FullPage>(&message)) {
        // A state the reader lets through is one a page can take.
        TextPage shown = ToTextPage(*full);
        ASSERT_EQ(shown.WindowTop(), full->state.windowTop);
        ASSERT_EQ(shown.WindowBottom(), full->state.windowBottom);
        ASSERT_EQ(shown.WhereX(), full->state.cursorColumn);
        // WhereY counts from the top of the window and cursorRow from the top of the page: with
        // the window starting at row 5, a WhereY of 3 is row 7.
        ASSERT_EQ(shown.WhereY() + shown.WindowTop() - 1, full->state.cursorRow);
      } else if (const auto* s = std::get_if<Status>(&message)) {
        ASSERT_LE(s->userName.size(), kMaxName);
      }
    }
  }
}

TEST(WatchProtocol, ScreensHaveTheirListNames) {
  EXPECT_EQ(ScreenName(Screen::kStartUp), "start-up");
  EXPECT_EQ(ScreenName(Screen::kCallers), "callers");
  EXPECT_EQ(ScreenName(Screen::kStatistics), "statistics");
}

}  // namespace
