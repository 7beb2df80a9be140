#pragma once

#include <string>
#include <string_view>

// A small BBS node for showing the door's screens without a BBS: the
// configuration given, a caller log of a few calls in bbs/, and the drop
// file and exit-information file of one caller in node1/. The door runs on
// it with the argument "node1" from the directory.
inline constexpr std::string_view kSampleDropPath = "node1";

// Writes the node into an existing, empty directory, for a caller on line at
// 38400 bit/s or, with `local`, for the sysop at the BBS machine. The
// configuration's BbsPath is pointed at the sample log; every other byte is
// kept. Returns the empty text on success, otherwise what failed.
std::string WriteSampleNode(const std::string& directory, std::string configBytes, bool local);
