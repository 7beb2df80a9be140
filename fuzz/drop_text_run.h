#pragma once

// What every drop file reader of text lines is held to: a file of any size
// and content, read whole and a byte at a time, must give the same record or
// the same refusal; what is read must fit the session record; the same file
// from the scratch directory must read the same; and the door's first wait,
// after the record is taken, must end the call on the time limit or give the
// caller's key.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/drop_files/drop_fields.h"
#include "door/drop_files/drop_text.h"
#include "fuzz/first_wait.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

// The caller's part of two records is the same, and fits the session record
// with names that send no terminal a command.
bool SameCaller(const DropCaller& a, const DropCaller& b);
bool CallerFits(const DropCaller& caller);

// What one format adds to the checks, each false on a finding.
template <typename Record>
struct DropTextChecks {
  // The format's own fields of two records are the same; none for a record
  // that is the caller's part alone.
  bool (*same)(const Record& a, const Record& b);
  // A record read holds what the format promises.
  bool (*fits)(const Record& file);
  // Puts the record in the session record, and says whether what is there
  // then is what the format promises.
  bool (*take)(const Record& file);
};

template <typename Record, typename... Given>
int RunDropText(const std::uint8_t* data, std::size_t size, const DropTextChecks<Record>& checks,
                const Given&... given) {
  auto same = [&](const Record& a, const Record& b) {
    return SameCaller(a, b) && (checks.same == nullptr || checks.same(a, b));
  };
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::Result<Record> whole = ParseDropText<Record>(bytes, given...);
  if (!whole && whole.Why().empty()) __builtin_trap();

  DropTextParser<Record> parser;
  for (std::size_t at = 0; at < size; ++at) parser.Feed(bytes.substr(at, 1));
  platform::Result<Record> bytewise = parser.Finish(given...);
  if (static_cast<bool>(whole) != static_cast<bool>(bytewise) || whole.Why() != bytewise.Why()) {
    __builtin_trap();
  }
  if (!whole) return 0;
  if (!same(*whole, *bytewise) || !CallerFits(*whole) || !checks.fits(*whole)) __builtin_trap();

  // The same file from a drop directory, as a door reads it at start-up.
  const std::string_view name = Record::kLayout.fileName;
  WriteScratchFile(name, data, size);
  platform::Result<Record> read =
      ReadDropText<Record>(ScratchDirectory() + std::string(name), given...);
  if (!read || !same(*read, *whole)) __builtin_trap();
  DoorState = DoorRecord{};
  DoorDefaults();
  if (!checks.take(*read)) __builtin_trap();
  RunFirstWait();
  return 0;
}

}  // namespace fuzz
