// Display files confined to one directory, whatever name a caller makes up.

#include "kit/screens/display_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

namespace {

// The tree each test starts from: art is the directory that names are confined to, and secret is
// its neighbour, which no confined name may reach. Of the four links in art, LINK.ANS and out lead
// into secret, while ALIAS.ANS and also stay inside, so refusing all links would fail these tests
// just as following all of them would.
class DisplayFilesIn : public DoorTest {
 protected:
  fixture::TempDir dir;

  void SetUp() override {
    DoorTest::SetUp();
    dir.Write("art/NEWS.ANS", "the news");
    dir.Write("art/sub/MENU.ANS", "a menu");
    dir.Write("secret/SECRET.ANS", "the sysop's secret");
    dir.Write("secret/passwd", "root:x:0:0");
    // A relative target is resolved from the directory the link stands in, so from art this one
    // leads up and across to secret/SECRET.ANS.
    std::filesystem::create_symlink("../secret/SECRET.ANS", dir.PathOf("art/LINK.ANS"));
    std::filesystem::create_directory_symlink("../secret", dir.PathOf("art/out"));
    std::filesystem::create_symlink("NEWS.ANS", dir.PathOf("art/ALIAS.ANS"));
    std::filesystem::create_directory_symlink("sub", dir.PathOf("art/also"));
  }
};

// Where a name ends up does not decide alone: sub/../NEWS and the absolute path of art/NEWS both
// end inside art and are refused all the same.
TEST_F(DisplayFilesIn, ANameShowsOnlyWhatIsInsideTheDirectory) {
  struct Case {
    const char* what;
    std::string name;
    std::string sent;  // empty: refused, nothing sent
  };
  const std::vector<Case> cases = {
      {"a file of the directory", "NEWS", "the news"},
      {"in any letter case", "news", "the news"},
      {"below it", "sub/MENU", "a menu"},
      {"below it, DOS style", "SUB\\MENU", "a menu"},
      {"through a link that stays inside", "ALIAS", "the news"},
      {"through a directory link that stays inside", "also/MENU", "a menu"},
      {"a step up", "../secret/SECRET", ""},
      {"a step up, DOS style", "..\\SECRET\\SECRET", ""},
      {"a step up in the middle", "sub/../../secret/SECRET", ""},
      {"a step up that would come back", "sub/../NEWS", ""},
      {"a step up with an extension", "../secret/passwd", ""},
      {"an absolute name", dir.PathOf("secret/SECRET"), ""},
      {"an absolute name inside", dir.PathOf("art/NEWS"), ""},
      {"a DOS absolute name", "\\secret\\SECRET", ""},
      {"a drive letter", "C:\\SECRET", ""},
      {"a link out of the directory", "LINK", ""},
      {"a file past a directory link out", "out/SECRET", ""},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenRemote();
    // The lookup and the sending get the same name and must agree: a name that sends nothing must
    // also find nothing.
    const std::optional<std::string> found = FindDisplayFileIn(dir.PathOf("art"), c.name);
    const DisplayEnd end = DoorSendFileIn(dir.PathOf("art"), c.name);
    EXPECT_EQ(line.sent, c.sent);
    EXPECT_EQ(end, c.sent.empty() ? DisplayEnd::kNotFound : DisplayEnd::kShown);
    EXPECT_EQ(found.has_value(), !c.sent.empty());
  }
}

TEST_F(DisplayFilesIn, TheDirectoryMayBeALinkItself) {
  std::filesystem::create_directory_symlink(dir.PathOf("art"), dir.PathOf("gallery"));
  OpenRemote();
  EXPECT_EQ(DoorSendFileIn(dir.PathOf("gallery"), "NEWS"), DisplayEnd::kShown);
  // Refused by way of gallery too; line.sent holding the news alone shows that the refusal sent
  // nothing.
  EXPECT_EQ(DoorSendFileIn(dir.PathOf("gallery"), "LINK"), DisplayEnd::kNotFound);
  EXPECT_EQ(line.sent, "the news");
}

TEST_F(DisplayFilesIn, DoorSendFileShowsWhateverItsNameLeadsTo) {
  // The door's own name is the door's business: the same names go anywhere.
  OpenRemote();
  // This path and the next end at the same file, so its text is expected twice, run together.
  EXPECT_EQ(DoorSendFile(dir.PathOf("art/../secret/SECRET")), DisplayEnd::kShown);
  EXPECT_EQ(DoorSendFile(dir.PathOf("art/LINK")), DisplayEnd::kShown);
  EXPECT_EQ(line.sent, "the sysop's secretthe sysop's secret");
}

}  // namespace
