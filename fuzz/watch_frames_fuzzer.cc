// The watch protocol from frames that are mostly valid: the mutator takes the
// input apart at its frame headers and changes it a frame or a field at a
// time, so the readers see long runs of well-formed messages in both
// directions. Whole or cut in pieces, a stream must read the same; every
// message must be the bytes it came from; and the changes the door computes
// between two pages must bring one to the other.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "watch/door_feed.h"
#include "watch/watch_protocol.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max);

namespace {

using page::TextPage;

struct Frame {
  std::uint8_t type = 0;
  std::string payload;
};

// Cuts at the headers as they stand; what is left over is one last frame.
std::vector<Frame> Split(std::string_view bytes) {
  std::vector<Frame> frames;
  while (bytes.size() >= watch::kHeaderSize) {
    std::size_t length = static_cast<std::uint8_t>(bytes[1]) |
                         (std::size_t{static_cast<std::uint8_t>(bytes[2])} << 8);
    length = std::min(length, bytes.size() - watch::kHeaderSize);
    frames.push_back(
        Frame{static_cast<std::uint8_t>(bytes[0]), std::string(bytes.substr(3, length))});
    bytes.remove_prefix(watch::kHeaderSize + length);
  }
  if (!bytes.empty()) frames.push_back(Frame{static_cast<std::uint8_t>(bytes[0]), {}});
  return frames;
}

std::string Join(const std::vector<Frame>& frames) {
  std::string bytes;
  for (const Frame& frame : frames) {
    std::size_t length = std::min<std::size_t>(frame.payload.size(), 0xFFFF);
    bytes.push_back(static_cast<char>(frame.type));
    bytes.push_back(static_cast<char>(length & 0xFF));
    bytes.push_back(static_cast<char>(length >> 8));
    bytes.append(frame.payload, 0, length);
  }
  return bytes;
}

watch::PageState AnyState(std::mt19937& random) {
  watch::PageState state;
  state.windowTop = static_cast<std::uint8_t>(1 + random() % TextPage::kRows);
  state.windowBottom = static_cast<std::uint8_t>(
      state.windowTop + random() % (TextPage::kRows - state.windowTop + 1));
  state.cursorColumn = static_cast<std::uint8_t>(1 + random() % TextPage::kColumns);
  state.cursorRow = static_cast<std::uint8_t>(
      state.windowTop + random() % (state.windowBottom - state.windowTop + 1));
  state.bells = static_cast<std::uint32_t>(random() % 4 == 0 ? random() : random() % 8);
  return state;
}

// A well-formed message of either side, with fields from anywhere in their range.
std::string AnyMessage(std::mt19937& random) {
  auto byte = [&] { return static_cast<std::uint8_t>(random()); };
  switch (random() % 7) {
    case 0:
      return watch::Encode(watch::DoorHello{
          static_cast<std::uint16_t>(random() % 8 == 0 ? random() : watch::kVersion), byte(),
          random() % 2 == 0});
    case 1: {
      watch::FullPage page{};
      page.state = AnyState(random);
      const std::uint8_t fill = byte();
      for (auto& row : page.cells) {
        for (auto& cell : row) cell = {random() % 16 == 0 ? byte() : fill, byte()};
      }
      return watch::Encode(page);
    }
    case 2: {
      watch::Changes changes;
      changes.state = AnyState(random);
      for (std::size_t runs = random() % 12; runs > 0; --runs) {
        watch::Changes::Run run;
        run.row = static_cast<std::uint8_t>(1 + random() % TextPage::kRows);
        run.column = static_cast<std::uint8_t>(1 + random() % TextPage::kColumns);
        std::size_t cells = 1 + random() % (TextPage::kColumns - run.column + 1);
        for (std::size_t i = 0; i < 2 * cells; ++i) run.cells.push_back(static_cast<char>(byte()));
        changes.runs.push_back(std::move(run));
      }
      return watch::Encode(changes);
    }
    case 3: {
      watch::Status status;
      status.node = byte();
      status.speed = static_cast<std::int32_t>(random());
      status.secondsLeft = static_cast<std::int32_t>(random());
      status.idleSeconds = static_cast<std::int32_t>(random() % 4000);
      status.screen = static_cast<watch::Screen>(random() % 3);
      status.userName.assign(random() % (watch::kMaxName + 1), static_cast<char>(byte()));
      return watch::Encode(status);
    }
    case 4:
      return watch::Encode(watch::End{});
    case 5:
      return watch::Encode(watch::WatcherHello{
          static_cast<std::uint16_t>(random() % 8 == 0 ? random() : watch::kVersion),
          random() % 2 == 0});
    default: {
      std::string keys(1 + random() % watch::kMaxKeys, '\0');
      for (char& key : keys) key = static_cast<char>(byte());
      return watch::Encode(watch::Keys{keys});
    }
  }
}

template <typename Reader>
void CheckRoundTrip(std::string_view input) {
  Reader whole;
  whole.Feed(input);
  std::string again;
  std::size_t count = 0;
  while (auto message = whole.Next()) {
    again += std::visit([](const auto& m) { return watch::Encode(m); }, *message);
    ++count;
  }
  if (again != input.substr(0, again.size())) __builtin_trap();
  // Fed in pieces that cut frames anywhere, the same messages come out.
  Reader pieces;
  std::size_t counted = 0;
  for (std::size_t at = 0, step = 1; at < input.size(); at += step, step = step % 13 + 1) {
    pieces.Feed(input.substr(at, step));
    while (pieces.Next()) ++counted;
  }
  if (counted != count || pieces.Failed() != whole.Failed() || pieces.Error() != whole.Error()) {
    __builtin_trap();
  }
}

bool SamePage(const watch::FullPage& a, const watch::FullPage& b) {
  if (!(a.state == b.state)) return false;
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  std::mt19937 random(seed);
  std::vector<Frame> frames = Split(std::string_view(reinterpret_cast<char*>(data), size));
  const std::size_t pick = frames.empty() ? 0 : random() % frames.size();
  switch (frames.empty() ? 0 : random() % 8) {
    case 0:
    case 1:  // a new message, somewhere
      frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(frames.empty() ? 0 : pick),
                    Split(AnyMessage(random)).front());
      break;
    case 2:  // one message in place of another
      frames[pick] = Split(AnyMessage(random)).front();
      break;
    case 3: {  // a field of one message changed, its header kept true
      Frame& frame = frames[pick];
      std::string payload = frame.payload;
      payload.resize(std::max<std::size_t>(payload.size() + 8, 16));
      std::size_t length = LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(payload.data()),
                                            frame.payload.size(), payload.size());
      payload.resize(length);
      frame.payload = std::move(payload);
      break;
    }
    case 4:  // a message again, or one gone
      if (random() % 2 == 0) {
        frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(pick), frames[pick]);
      } else {
        frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(pick));
      }
      break;
    case 5:  // two messages swapped
      std::swap(frames[pick], frames[random() % frames.size()]);
      break;
    case 6:  // another type on the same payload
      frames[pick].type = static_cast<std::uint8_t>(
          random() % 3 == 0 ? random() : random() % 6 + (random() % 2 ? 0x80 : 0));
      break;
    default: {  // the bytes themselves, as libFuzzer changes them
      std::string bytes = Join(frames);
      bytes.resize(std::max(bytes.size(), maxSize));
      std::size_t length = LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(bytes.data()),
                                            Join(frames).size(), maxSize);
      bytes.resize(length);
      std::memcpy(data, bytes.data(), bytes.size());
      return bytes.size();
    }
  }
  std::string bytes = Join(frames);
  if (bytes.size() > maxSize) bytes.resize(maxSize);
  std::memcpy(data, bytes.data(), bytes.size());
  return bytes.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip<watch::DoorReader>(input);
  CheckRoundTrip<watch::WatcherReader>(input);

  // The door's pages, as a watcher reads them: the changes between any two
  // bring the first to the second, through their own encoding.
  watch::DoorReader reader;
  reader.Feed(input);
  std::vector<watch::FullPage> pages;
  while (auto message = reader.Next()) {
    if (auto* page = std::get_if<watch::FullPage>(&*message)) pages.push_back(*page);
  }
  for (std::size_t i = 1; i < pages.size(); ++i) {
    watch::Changes changes = watch::Difference(pages[i - 1], pages[i]);
    watch::DoorReader carried;
    carried.Feed(watch::Encode(changes));
    std::optional<watch::DoorMessage> message = carried.Next();
    if (!message || !std::holds_alternative<watch::Changes>(*message)) __builtin_trap();
    watch::FullPage copy = pages[i - 1];
    watch::Apply(std::get<watch::Changes>(*message), copy);
    if (!SamePage(copy, pages[i])) __builtin_trap();
  }

  // A watcher's reading of the stream stops at the first fault and says why.
  watch::DoorFeed feed;
  feed.Feed(input);
  if (feed.CurrentState() == watch::DoorFeed::State::kBroken && feed.Error().empty()) {
    __builtin_trap();
  }
  return 0;
}
