#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/door_session.h"
#include "platform/files/files.h"
#include "program/command_line.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

// Reads a whole small file through the DOS name, as the readers do.
std::optional<std::string> ReadByDosName(const std::string& dosName) {
  platform::InputFile file;
  if (!file.Open(dosName)) return std::nullopt;
  std::string bytes;
  std::uint8_t buffer[256];
  for (;;) {
    platform::Result<std::size_t> got = file.Read(buffer, sizeof buffer);
    if (!got) return std::nullopt;
    if (*got == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(buffer), *got);
  }
}

class DriveMapping : public ::testing::Test {
 protected:
  fixture::TempDir directory;

  void TearDown() override { platform::ClearDriveMappings(); }
};

TEST_F(DriveMapping, NamesOnAMappedDriveAreLookedUpBelowItsDirectory) {
  directory.Write("srv/bbs/Ra/LastCall.Bbs", "log");
  directory.Write("srv/bbs/Ra/Node1/DorInfo1.Def", "drop");
  const std::string root = directory.PathOf("srv/bbs");
  const std::string log = directory.PathOf("srv/bbs/Ra/LastCall.Bbs");

  struct Case {
    char mappedAs;
    std::string directory;
    std::string dosName;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases = {
      {'E', root, "E:\\RA\\lastcall.bbs", log},
      // The letter in either case, on either side.
      {'e', root, "E:\\RA\\LASTCALL.BBS", log},
      {'E', root, "e:\\ra\\LASTCALL.BBS", log},
      {'E', root + "/", "E:\\RA\\lastcall.bbs", directory.PathOf("srv/bbs/") + "Ra/LastCall.Bbs"},
      {'E', root, "E:\\RA\\NODE1\\dorinfo1.def", directory.PathOf("srv/bbs/Ra/Node1/DorInfo1.Def")},
      // A name without a backslash after the colon is below the directory too.
      {'E', directory.PathOf("srv/bbs/Ra"), "E:lastcall.bbs", log},
      {'E', root, "E:\\RA\\MISSING.BBS", std::nullopt},
      // Another letter is not mapped.
      {'F', root, "E:\\RA\\lastcall.bbs", std::nullopt},
      // The mapped directory is a Linux name, taken as written.
      {'E', directory.PathOf("SRV/BBS"), "E:\\RA\\lastcall.bbs", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.mappedAs) + " -> " + c.directory + ": " + c.dosName);
    platform::ClearDriveMappings();
    platform::MapDrive(c.mappedAs, c.directory);
    EXPECT_EQ(platform::FindFile(c.dosName), c.found);
    EXPECT_EQ(platform::CanOpenForReadWrite(c.dosName), c.found.has_value());
  }
}

TEST_F(DriveMapping, OpeningOnAMappedDriveGivesTheDosErrorNumbers) {
  directory.Write("bbs/RA/LASTCALL.BBS", "log");
  platform::MapDrive('E', directory.PathOf("bbs"));
  platform::MapDrive('G', directory.PathOf("no such directory"));

  struct Case {
    std::string dosName;
    int error;
  };
  const std::vector<Case> cases = {
      {"E:\\ra\\lastcall.bbs", 0},
      {"E:\\RA\\EXITINFO.BBS", platform::kFileNotFound},
      {"E:\\XX\\LASTCALL.BBS", platform::kPathNotFound},
      {"E:\\RA", platform::kAccessDenied},
      {"G:\\RA\\LASTCALL.BBS", platform::kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosName);
    platform::InputFile file;
    EXPECT_EQ(file.Open(c.dosName).Code(), c.error);
  }
}

TEST_F(DriveMapping, WithoutAMappingADriveLetterIsPartOfTheName) {
  // As before there were mappings: "E:" is looked up as a directory name.
  directory.Write("e:/RA/LASTCALL.BBS", "log");
  const fs::path before = fs::current_path();
  fs::current_path(directory.path());
  auto unmapped = platform::FindFile("E:\\RA\\lastcall.bbs");
  platform::MapDrive('E', directory.PathOf("elsewhere"));
  auto mappedAway = platform::FindFile("E:\\RA\\lastcall.bbs");
  platform::ClearDriveMappings();
  auto cleared = platform::FindFile("E:\\RA\\lastcall.bbs");
  fs::current_path(before);

  EXPECT_EQ(unmapped, "e:/RA/LASTCALL.BBS");
  EXPECT_EQ(mappedAway, std::nullopt);
  EXPECT_EQ(cleared, "e:/RA/LASTCALL.BBS");
}

TEST_F(DriveMapping, AChangedMappingIsFollowedAtTheNextOpen) {
  directory.Write("one/LASTCALL.BBS", "first");
  directory.Write("two/lastcall.bbs", "second");
  platform::MapDrive('E', directory.PathOf("one"));
  EXPECT_EQ(ReadByDosName("E:\\lastcall.bbs"), "first");
  platform::MapDrive('E', directory.PathOf("two"));
  EXPECT_EQ(ReadByDosName("E:\\lastcall.bbs"), "second");
}

TEST_F(DriveMapping, TheCommandLineSetsTheMappingsAndTheLastForALetterWins) {
  directory.Write("first/LASTCALL.BBS", "first");
  directory.Write("second/LASTCALL.BBS", "second");
  directory.Write("other/LASTCALL.BBS", "other");
  platform::MapDrive('G', directory.PathOf("other"));

  const std::string first = "--drive=E:" + directory.PathOf("first");
  const std::string second = "--drive=e:" + directory.PathOf("second");
  CommandLine line = ParseCommandLine({first, "node1", second});
  ASSERT_EQ(line.error, "");
  ApplyDriveMappings(line);

  EXPECT_EQ(ReadByDosName("E:\\LASTCALL.BBS"), "second");
  EXPECT_EQ(ReadByDosName("G:\\LASTCALL.BBS"), std::nullopt) << "earlier mappings are gone";
}

// ---------------------------------------------------------------------------

class FoundNames : public ::testing::Test {
 protected:
  fixture::TempDir directory;
};

TEST_F(FoundNames, ANameFoundInAnotherCaseKeepsItsFileForTheRun) {
  // Neither is the name as asked for; a fresh scan would pick the first in
  // sorted order, which is the one made second.
  directory.Write("lastcall.BBS", "made first");
  const std::string dosName = directory.DosPathOf("lastcall.bbs");
  ASSERT_EQ(ReadByDosName(dosName), "made first");

  directory.Write("LASTCALL.BBS", "made second");
  EXPECT_EQ(ReadByDosName(dosName), "made first") << "the name was looked up again";
  EXPECT_EQ(platform::FindFile(dosName), directory.PathOf("lastcall.BBS"));
  EXPECT_TRUE(platform::CanOpenForReadWrite(dosName));
}

TEST_F(FoundNames, AFileThatHasGoneIsLookedForAfresh) {
  directory.Write("Exitinfo.Bbs", "old");
  const std::string dosName = directory.DosPathOf("EXITINFO.BBS");
  ASSERT_EQ(ReadByDosName(dosName), "old");

  directory.Remove("Exitinfo.Bbs");
  EXPECT_EQ(ReadByDosName(dosName), std::nullopt);
  EXPECT_EQ(platform::FindFile(dosName), std::nullopt);

  directory.Write("exitinfo.bbs", "new");
  EXPECT_EQ(ReadByDosName(dosName), "new");
  EXPECT_EQ(platform::FindFile(dosName), directory.PathOf("exitinfo.bbs"));
}

TEST_F(FoundNames, ANameNotFoundIsLookedForAgainAtTheNextOpen) {
  const std::string dosName = directory.DosPathOf("NODE1\\DORINFO1.DEF");
  platform::InputFile file;
  EXPECT_EQ(file.Open(dosName).Code(), platform::kPathNotFound);
  directory.Write("node1/dorinfo1.def", "drop");
  EXPECT_EQ(ReadByDosName(dosName), "drop");
}

TEST_F(FoundNames, ADirectoryInPlaceOfAKeptFileIsNoFile) {
  directory.Write("Data.Bin", "x");
  const std::string dosName = directory.DosPathOf("DATA.BIN");
  ASSERT_TRUE(platform::FindFile(dosName));
  directory.Remove("Data.Bin");
  directory.MakeDirectory("Data.Bin");
  EXPECT_EQ(platform::FindFile(dosName), std::nullopt);
  platform::InputFile file;
  EXPECT_EQ(file.Open(dosName).Code(), platform::kAccessDenied);
}

}  // namespace
