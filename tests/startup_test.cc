/*
 * Runs TakeDropPath over a table of arguments and compares the DropPath it leaves behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/config.h"
#include "program/session.h"

namespace {

TEST(DropPathArgument, TakesTheThreeForms) {
  struct Case {
    const char* argument;
    const char* dropPath;
  };
  // The /D: rows expect what follows the second colon, so E: is dropped; without a second colon
  // the path is empty, and a third one ends it.
  const std::vector<Case> cases = {
      {"E:\\BBS\\NODE1", "E:\\BBS\\NODE1\\"},
      {"E:\\BBS\\NODE1\\", "E:\\BBS\\NODE1\\"},
      {"/bbs/node1", "/bbs/node1\\"},
      {"\\", "\\"},
      {nullptr, "\\"},
      {"/D:E:\\BBS\\NODE1", "\\BBS\\NODE1\\"},
      {"/d:E:\\RA\\NODE2", "\\RA\\NODE2\\"},
      {"/D:", ""},
      {"/D:E\\RA", ""},
      {"/D:E:", "\\"},
      {"/D:x:/bbs/node1:extra", "/bbs/node1"},
  };
  for (const Case& c : cases) {
    TakeDropPath(c.argument);
    EXPECT_EQ(DropPath, c.dropPath) << (c.argument ? c.argument : "(none)");
  }
}

}  // namespace
