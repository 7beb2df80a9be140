/*
 * Turns the lines of a BBSDEV.DRP into one record and passes that record to the session. FromLines
 * takes the values in file order and returns a failure naming the line at the first one it cannot
 * use, so a caller gets either a complete record or a message. The logoff goes through
 * UnixSecondsOf, which checks the text's shape before the date helpers do arithmetic on it, and is
 * stored as seconds left rather than as a time. TakeBbsdevDrp comes last and adds the speed, which
 * the file does not hold.
 */
#include "door/drop_files/bbsdev_drp.h"

#include <algorithm>
#include <limits>

#include "door/door.h"
#include "door/door_text.h"
#include "door/drop_files/drop_fields.h"

namespace {

// Line numbers as the file counts them.
constexpr int kVersion = 1, kCommType = 2, kCommParameter = 3, kAlias = 4, kWidth = 6, kHeight = 7,
              kAnsiLine = 8, kLogoff = 11, kCharset = 12, kNode = 18;
static_assert(BbsdevDrp::kLayout.linesKept >= kNode, "every line read is kept");

// Empty text is no number here, which is what refuses a version of "1." with nothing after the
// point.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks nothing itself: the range must lie inside the text and have passed AllDigits. The callers
// read at most four digits, so the value cannot overflow.
int Field(std::string_view text, std::size_t at, std::size_t width) {
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so that a leap day falls at the end of its year; January and
  // February belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so year -1, which January of year 0 becomes, needs the shift
  // by 399 to land in era -1 instead of era 0.
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  // March 1 gives 0 and January 1 gives (153 * 10 + 2) / 5 = 306.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days. For 1970-01-01 the year is 1969, the era 4 and the day of
  // the era 135080; 4 * 146097 + 135080 = 719468, so the result is 0.
  return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; UnixSecondsOf tests the month first in its
// condition for that reason.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<BbsdevComm> Comm(std::string_view text) {
  if (text == "local") return BbsdevComm::kLocal;
  if (text == "stdio") return BbsdevComm::kStdio;
  if (text == "socket") return BbsdevComm::kSocket;
  if (text == "serial") return BbsdevComm::kSerial;
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> UnixSecondsOf(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS, then decimals, then Z or an offset.
  if (text.size() < 20) return std::nullopt;
  // The length check above, 19 characters of date and time plus at least one for the zone, keeps
  // every fixed position read below inside the text.
  auto at = [&](std::size_t i, char c) { return text[i] == c; };
  const bool digits = AllDigits(text.substr(0, 4)) && AllDigits(text.substr(5, 2)) &&
                      AllDigits(text.substr(8, 2)) && AllDigits(text.substr(11, 2)) &&
                      AllDigits(text.substr(14, 2)) && AllDigits(text.substr(17, 2));
  const bool marks = at(4, '-') && at(7, '-') && (at(10, 'T') || at(10, 't') || at(10, ' ')) &&
                     at(13, ':') && at(16, ':');
  if (!digits || !marks) return std::nullopt;
  const int year = Field(text, 0, 4), month = Field(text, 5, 2), day = Field(text, 8, 2);
  const int hour = Field(text, 11, 2), minute = Field(text, 14, 2), second = Field(text, 17, 2);
  // A leap second stands for the second before the next minute.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(19);
  if (rest.starts_with('.')) {
    std::size_t end = 1;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    // A point needs at least one digit after it. The decimals are then dropped, so 12:00:00.9
    // counts as 12:00:00.
    if (end == 1) return std::nullopt;
    rest.remove_prefix(end);
  }
  int offsetMinutes = 0;
  if (rest == "Z" || rest == "z") {
    offsetMinutes = 0;
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') &&
             AllDigits(rest.substr(1, 2)) && rest[3] == ':' && AllDigits(rest.substr(4, 2))) {
    const int hours = Field(rest, 1, 2), minutes = Field(rest, 4, 2);
    if (hours > 23 || minutes > 59) return std::nullopt;
    offsetMinutes = (hours * 60 + minutes) * (rest[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  const std::int64_t seconds =
      DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + std::min(second, 59);
  // The offset is how far local time is ahead of UTC, so it is subtracted: 12:00:00-08:00 has -480
  // minutes and becomes 20:00:00 UTC.
  return seconds - std::int64_t{offsetMinutes} * 60;
}

platform::Result<BbsdevDrp> BbsdevDrp::FromLines(const DropLines& lines,
                                                 std::int64_t nowUnixSeconds) {
  auto text = [&](int line) { return DropTrimmed(lines.Text(line)); };
  const std::string_view version = text(kVersion);
  // Accepts "1.0" and "1.12", refuses "2.0" and "1.0a". This comes before the line count, so a
  // short file of another version is reported for its version.
  if (!version.starts_with("1.") || !AllDigits(version.substr(2))) {
    return platform::Failure{"line 1, the format version, must be 1.0 or another 1.x"};
  }
  if (lines.Count() < kLayout.linesKept) {
    return platform::Failure{"ends after line " + std::to_string(lines.Count()) +
                             "; the file has 19 lines"};
  }
  BbsdevDrp file;
  const std::string_view comm = text(kCommType);
  std::optional<BbsdevComm> kind = Comm(LowerText(comm));
  if (!kind) {
    if (comm == "fossil" || comm == "uart" || comm == "winserial") {
      return platform::Failure{"line 2, the communications type, is " + std::string(comm) +
                               ", a DOS or Windows port; a door on Linux takes local, stdio, "
                               "socket or serial"};
    }
    return platform::Failure{
        "line 2, the communications type, must be local, stdio, socket or serial"};
  }
  file.comm = *kind;
  if (file.comm == BbsdevComm::kSocket || file.comm == BbsdevComm::kSerial) {
    const std::string_view parameter = text(kCommParameter);
    std::optional<std::int32_t> descriptor = lines.Number(kCommParameter);
    // AllDigits turns away a sign, so "-1" is no descriptor here. The largest number is refused
    // because it also stands for every number too large to hold.
    if (!AllDigits(parameter) || !descriptor ||
        *descriptor == std::numeric_limits<std::int32_t>::max()) {
      return platform::Failure{"line 3, the communications parameter, must be the " +
                               std::string(comm) + "'s descriptor number"};
    }
    file.descriptor = *descriptor;
  }
  file.userName = Utf8ToCp437(DropName(lines.Text(kAlias)));
  file.userName = DropName(file.userName.str());
  if (file.userName.empty()) return platform::Failure{"line 4, the caller's alias, is empty"};
  std::optional<std::int32_t> width = lines.Number(kWidth);
  std::optional<std::int32_t> height = lines.Number(kHeight);
  if (!width || *width < 1 || *width > kLargestDropScreen) {
    return platform::Failure{"line 6, the screen width, must be a number of columns"};
  }
  if (!height || *height < 1 || *height > kLargestDropScreen) {
    return platform::Failure{"line 7, the screen height, must be a number of rows"};
  }
  file.screenWidth = *width;
  file.screenHeight = *height;
  const std::string_view ansi = text(kAnsiLine);
  if (ansi != "Y" && ansi != "N") return platform::Failure{"line 8, ANSI, must be Y or N"};
  file.graphicsMode = ansi == "Y" ? kAnsi : kPlainText;
  const std::string_view logoff = text(kLogoff);
  if (logoff.empty()) {
    file.secondsLeft = kSecondsWithoutLogoff;
  } else {
    // An overlong line is kept only in part, so it is refused rather than read as a time.
    std::optional<std::int64_t> at = lines.Overlong(kLogoff) ? std::nullopt : UnixSecondsOf(logoff);
    if (!at) {
      return platform::Failure{
          "line 11, the time of logoff, must be empty or an RFC 3339 time such as "
          "2026-08-29T20:00:00Z"};
    }
    // A logoff already past gives 0. The upper bound is the largest whole number of minutes that
    // fits, 2147483640 seconds, which also makes the cast below lossless.
    const std::int64_t left = std::clamp<std::int64_t>(
        *at - nowUnixSeconds, 0, std::numeric_limits<std::int32_t>::max() / 60 * 60);
    file.secondsLeft = static_cast<std::int32_t>(left);
  }
  file.charset = std::string(text(kCharset));
  if (file.charset.empty() || lines.Overlong(kCharset)) {
    return platform::Failure{"line 12, the character set, must be an IANA name such as UTF-8"};
  }
  file.node = DropNode(lines.Number(kNode));
  return file;
}

void TakeBbsdevDrp(const BbsdevDrp& file, std::int32_t remoteSpeed) {
  // Copies only the DropCaller part; the communications type, descriptor and character set stay
  // with the record, for whoever opens the line.
  DropCaller caller = file;
  // A local session gets speed 0 whatever speed was passed in.
  caller.baudRate = file.comm == BbsdevComm::kLocal ? 0 : remoteSpeed;
  caller.userAlias = file.userName;
  TakeDropCaller(caller);
}
