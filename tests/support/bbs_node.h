#pragma once

// A BBS with one node, as the tests build it: the configuration in the current
// directory, the caller log in bbs/ and the node's drop files in node1/, in
// the letter cases a BBS might use.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

// Colours chosen so every configured colour can be told apart on screen.
inline fixture::Config StandardConfig() {
  fixture::Config config;
  config.colours = {1, 9, 14, 15, 10, 11, 12, 13, 6, 5, 4, 2, 3};
  config.showHandles = 'N';
  config.lowest = 2400;
  config.highest = 28800;
  config.title = "Today";
  config.bbsPath = "bbs\\";
  return config;
}

inline std::vector<std::string> StandardDropFile() {
  return {"Brinvale Test BBS", "SYS", "OP",  "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE",
          "Springfield",       "1",   "100", "60"};
}

inline fixture::Call NumberedCall(int n) {
  fixture::Call call;
  call.name = "Caller " + std::to_string(n);
  call.handle = "Handle " + std::to_string(n);
  call.city = "City " + std::to_string(n);
  call.calls = 2 + n;
  return call;
}

inline std::vector<fixture::Call> NumberedCalls(int count) {
  std::vector<fixture::Call> calls;
  for (int n = 1; n <= count; ++n) calls.push_back(NumberedCall(n));
  return calls;
}

class Node {
 public:
  fixture::TempDir dir;
  fixture::Config config = StandardConfig();
  std::vector<fixture::Call> calls = NumberedCalls(3);
  fixture::Caller caller{"John Doe", "Springfield", "Johnny", 7};
  std::vector<std::string> dropLines = StandardDropFile();

  void Write() {
    dir.Write("BRINVALE.CFG", fixture::ConfigBytes(config));
    dir.Write("bbs/LASTCALL.BBS", fixture::LastCallLog(calls));
    dir.Write("node1/DORINFO1.DEF", fixture::DropFile(dropLines));
    dir.Write("node1/exitinfo.bbs", fixture::ExitInfoBytes(caller));
  }
};

// Runs a test in another current directory, as the BBS starts the door in
// the directory that holds its configuration.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& path)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDirectory() { std::filesystem::current_path(saved_); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};
