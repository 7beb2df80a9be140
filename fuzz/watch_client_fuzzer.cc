// Any bytes as a door's side of the watch protocol, read as `brinvale watch`
// reads them: the same stream whole and cut anywhere must leave the same
// copy of the page, and every message read must be the bytes it came from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "watch/door_feed.h"
#include "watch/watch_protocol.h"

namespace {

bool SameCopy(const watch::DoorFeed& a, const watch::DoorFeed& b) {
  if (a.CurrentState() != b.CurrentState() || a.Error() != b.Error() ||
      a.Messages() != b.Messages() || a.HasPage() != b.HasPage() ||
      a.CurrentStatus() != b.CurrentStatus() || !(a.Copy().state == b.Copy().state)) {
    return false;
  }
  for (int row = 0; row < page::TextPage::kRows; ++row) {
    for (int column = 0; column < page::TextPage::kColumns; ++column) {
      const auto& x = a.Copy().cells[row][column];
      const auto& y = b.Copy().cells[row][column];
      if (x.character != y.character || x.attribute != y.attribute) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  watch::DoorFeed whole;
  whole.Feed(input);
  watch::DoorFeed piecemeal;
  // Pieces of 1 to 13 bytes in turn cut every frame somewhere.
  for (std::size_t at = 0, step = 1; at < input.size(); at += step, step = step % 13 + 1) {
    piecemeal.Feed(input.substr(at, step));
  }
  if (!SameCopy(whole, piecemeal)) __builtin_trap();
  if (whole.CurrentState() == watch::DoorFeed::State::kBroken && whole.Error().empty()) {
    __builtin_trap();
  }

  // What the page shows must be a page the watcher's terminal can draw.
  page::TextPage page = watch::ToTextPage(whole.Copy());
  if (page.WindowTop() < 1 || page.WindowBottom() > page::TextPage::kRows || page.WhereX() < 1 ||
      page.WhereX() > page::TextPage::kColumns || page.WhereY() < 1 ||
      page.WhereY() > page.WindowBottom() - page.WindowTop() + 1) {
    __builtin_trap();
  }
  (void)whole.TakeBells();

  // Each message is exactly the frame it was read from.
  watch::DoorReader reader;
  reader.Feed(input);
  std::string again;
  while (auto message = reader.Next()) {
    again += std::visit([](const auto& m) { return watch::Encode(m); }, *message);
  }
  if (again != input.substr(0, again.size())) __builtin_trap();
  if (!reader.Failed() && again.size() + reader.Pending() != input.size()) __builtin_trap();
  return 0;
}
