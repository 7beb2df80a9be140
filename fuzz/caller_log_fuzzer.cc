// The caller log as the screens read it: block by block, each record through
// both ways of reading, every field used as the screens use it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "reports/caller_log.h"
#include "reports/screens.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratchFile("LASTCALL.BBS", data, size);

  CallerLog views;
  CallerLog records;
  if (views.Open(path) != 0 || records.Open(path) != 0) __builtin_trap();
  LastCallView view;
  LastCallRecord record;
  std::size_t count = 0;
  std::int64_t minutes = 0;
  while (views.Next(view)) {
    ++count;
    if (!records.Next(record)) __builtin_trap();
    if (record.Name != view.Name() || record.City != view.City() ||
        record.LogOffTime != view.LogOffTime() || record.Speed != view.Speed() ||
        record.CallCount != view.CallCount() || record.CallFlags != view.CallFlags()) {
      __builtin_trap();
    }
    minutes += CallLength(view.LogOnTime(), view.LogOffTime());
    if (ShownBytes(record.Handle).size() != record.Handle.size()) __builtin_trap();
  }
  if (records.Next(record)) __builtin_trap();
  if (count != size / kLastCallRecordSize) __builtin_trap();
  views.Close();
  records.Close();
  // Kept so the lengths are worked out, not optimised away.
  volatile std::int64_t total = minutes;
  (void)total;
  return 0;
}
