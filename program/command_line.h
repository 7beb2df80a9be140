#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/door_options.h"
#include "kit/version.h"

// What the program was asked to do, taken from its arguments. Options begin
// with "--" and may stand anywhere; the first other argument is the drop path
// (or a command word), taken whole because a Linux path may hold blanks.
enum class Command { kSession, kReport, kWatch, kHelp, kVersion };
enum class ReportFormat { kNone, kJson, kHtml };

struct CommandLine : DoorOptions {
  Command command = Command::kSession;
  std::optional<std::string> dropArgument;
  // brinvale watch [N] [--keys]
  std::optional<int> nodeToWatch;
  bool watchKeys = false;
  // brinvale report --json | --html [DROPPATH]
  ReportFormat reportFormat = ReportFormat::kNone;
  // Empty when the arguments were understood; otherwise says what was wrong.
  std::string error;
};

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);
// The DOS switch form /D:X:DIR drops its drive letter, a --drive mapping for
// X included: what to tell the sysop when one is given, else empty.
std::string IgnoredDriveNote(const CommandLine& line);
std::string UsageText();
inline constexpr std::string_view kReportUsage = "brinvale report --json|--html [OPTIONS] DROPPATH";
// Made from the one version rather than written again.
inline constexpr auto kVersionLetters = [] {
  constexpr std::string_view name = "Brinvale ";
  std::array<char, name.size() + kKitVersion.size()> text{};
  std::copy(kKitVersion.begin(), kKitVersion.end(),
            std::copy(name.begin(), name.end(), text.begin()));
  return text;
}();
inline constexpr std::string_view kVersionText(kVersionLetters.data(), kVersionLetters.size());
