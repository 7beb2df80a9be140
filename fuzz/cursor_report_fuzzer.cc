// Any bytes from a caller's terminal through the reader that takes cursor
// reports out. What it must always hold: it hands on the bytes that were no
// report, in order, so that what it handed on and the reports it took add up
// to what it was given (only the digits past what it keeps of an overlong
// beginning are left out); a valid report's numbers are in range; a held
// beginning with a number in it is an answer, dropped, not typed.

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/cursor_report.h"

using codec::CursorReport;
using codec::CursorReportReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CursorReportReader reader;
  std::string passed;
  std::size_t reports = 0;
  std::size_t escapes = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0x1B) ++escapes;
    reader.Feed(data[i], static_cast<std::int64_t>(i), passed);
    if (std::optional<CursorReport> report = reader.TakeReport()) {
      ++reports;
      if (report->valid &&
          (report->row < 1 || report->row > 9999 || report->column < 1 || report->column > 9999)) {
        __builtin_trap();
      }
      codec::CodeFromColumn(report->column);
    }
    if (reader.Holding() && reader.HeldSinceMs() > static_cast<std::int64_t>(i)) __builtin_trap();
  }
  if (reader.HoldingAnswer()) {
    reader.Drop();
  } else {
    reader.Release(passed);
  }
  if (reader.Holding() || reader.TakeReport()) __builtin_trap();
  // Each report begins with an ESC of its own and is at least "ESC [ R".
  if (reports > escapes || passed.size() + 3 * reports > size) __builtin_trap();
  if (reports == 0) {
    auto without_numbers = [](std::string_view bytes) {
      std::string kept;
      for (char c : bytes) {
        if ((c < '0' || c > '9') && c != ';' && c != '[' && c != 0x1B) kept.push_back(c);
      }
      return kept;
    };
    if (without_numbers(passed) !=
        without_numbers(std::string_view(reinterpret_cast<const char*>(data), size))) {
      __builtin_trap();
    }
  }
  // Every byte handed on was given, in order.
  std::size_t at = 0;
  for (char c : passed) {
    while (at < size && static_cast<char>(data[at]) != c) ++at;
    if (at == size) __builtin_trap();
    ++at;
  }
  codec::CodeFromTerminalType(
      std::string_view(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
  return 0;
}
