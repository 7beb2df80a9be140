#include "kit/kit.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/door_start.h"
#include "kit/kit_command_line.h"
#include "tests/support/bbs_node.h"
#include "tests/support/fakes.h"

namespace {

// What the start-up did, in order, as the door's steps and the screen saw it.
std::vector<std::string> steps;

// A door whose every step of the start-up says when it came.
KitDoor RecordingDoor(bool readsConfiguration) {
  KitDoor door;
  door.name = "Order";
  door.command = "order";
  door.version = "1.0";
  door.dropFiles = kDorinfo1Def;
  door.prepare = [] { steps.emplace_back("prepare"); };
  door.lineOpened = [] { steps.emplace_back("lineOpened"); };
  if (readsConfiguration) door.readConfiguration = [] { steps.emplace_back("readConfiguration"); };
  door.dropDirectory = [](const std::string& dropPath) {
    steps.emplace_back("dropDirectory");
    return dropPath + "/";
  };
  door.dropFileRead = [] { steps.emplace_back("dropFileRead " + DoorState.UserName.str()); };
  door.body = [](const std::vector<std::string>&) {
    steps.emplace_back(DoorState.DoorIsOpen ? "body, the door open" : "body, the door closed");
  };
  return door;
}

class KitStartUp : public DoorTest {
 protected:
  Node node;
  DoorChoices choices;

  int Run(const KitDoor& door, const std::vector<std::string_view>& arguments) {
    node.Write();
    CurrentDirectory inNode(node.dir.path());
    steps.clear();
    system.onScreenAsked = [] { steps.emplace_back("screen"); };
    return ExitCodeOf([&] {
      KitCommandLine given = ParseKitCommandLine(arguments, door);
      RunDoorSession(door, given, given.dropArgument, given.arguments, choices);
    });
  }
};

// The sysop's screen is asked for once: as soon as the command line places
// it when the door has a configuration of its own to tell the sysop about,
// otherwise once the drop file says whether the caller is remote.
TEST_F(KitStartUp, RunsTheDoorsStepsInTheirOrderAndAsksForTheScreenOnce) {
  struct Case {
    const char* name;
    bool readsConfiguration;
    std::vector<std::string_view> arguments;
    std::vector<std::string> steps;
    int exitCode = 0;
  };
  const std::vector<Case> cases = {
      {"a door with a configuration, the screen found from the drop file",
       true,
       {"node1"},
       {"prepare", "lineOpened", "readConfiguration", "dropDirectory", "dropFileRead John Doe",
        "screen", "body, the door open"}},
      {"a door with a configuration, the screen placed by --local",
       true,
       {"--local=/dev/null", "node1"},
       {"prepare", "screen", "lineOpened", "readConfiguration", "dropDirectory",
        "dropFileRead John Doe", "body, the door open"}},
      {"a door with a configuration, the screen placed by --speed=0",
       true,
       {"--speed=0", "node1"},
       {"prepare", "screen", "lineOpened", "readConfiguration", "dropDirectory",
        "dropFileRead John Doe", "body, the door open"}},
      {"a door without one keeps the screen for after the drop file",
       false,
       {"--local=/dev/null", "node1"},
       {"prepare", "lineOpened", "dropDirectory", "dropFileRead John Doe", "screen",
        "body, the door open"}},
      {"no drop path: no configuration is read",
       true,
       {"--local=/dev/null"},
       {"prepare", "screen", "lineOpened"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system = FakeSystem{};
    EXPECT_EQ(Run(RecordingDoor(c.readsConfiguration), c.arguments), c.exitCode);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(system.sessions, 1);
  }
}

}  // namespace
