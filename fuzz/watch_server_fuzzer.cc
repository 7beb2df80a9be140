// Any bytes as a watcher's side of the watch protocol, sent to a running
// door's watch server on its socket: whatever a watcher says, the door answers
// only with frames a watcher can read, queues no more keys than its bound and
// keeps no place for a watcher that has gone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/rendezvous/local_socket.h"
#include "platform/seam/seam.h"
#include "watch/door_feed.h"
#include "watch/watch_server.h"

namespace {

watch::WatchKeyboard keyboard(&platform::TheKeyboard());
std::unique_ptr<watch::WatchServer> server;

watch::WatchSummary Summary() {
  watch::WatchSummary summary;
  summary.userName = "Fuzzing Watcher";
  summary.speed = 2400;
  summary.secondsLeft = 600;
  return summary;
}

// Takes what the door has sent so far into the watcher's reading of it.
void Drain(platform::LocalSocket& socket, watch::DoorFeed& feed, bool& ended) {
  char buffer[8192];
  while (!ended) {
    platform::LocalSocket::Transfer got = socket.ReceiveSome(buffer, sizeof buffer);
    if (got.outcome == platform::LocalSocket::Transfer::kWouldBlock) return;
    if (got.outcome != platform::LocalSocket::Transfer::kMoved) {
      ended = true;
      return;
    }
    feed.Feed(std::string_view(buffer, got.bytes));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TrapProcessEnd();
  watch::WatchServerOptions options;
  options.directory = fuzz::ScratchDirectory() + "watch";
  options.node = 1;
  options.summary = &Summary;
  options.keyboard = &keyboard;
  auto opened = watch::WatchServer::Open(options);
  if (!opened) __builtin_trap();
  server = std::move(*opened);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  platform::Result<platform::LocalSocket> connected =
      platform::LocalSocket::Connect(server->Path());
  if (!connected) __builtin_trap();
  platform::LocalSocket& watcher = *connected;
  watch::DoorFeed feed;
  bool ended = false;
  // The bytes go in pieces whose sizes the input's first byte picks, so
  // frames are cut in every place, with the door's page changing between.
  const std::size_t piece = size > 0 ? 1 + data[0] % 97 : 1;
  for (std::size_t round = 0; !input.empty() || round < 2; ++round) {
    std::string_view part = input.substr(0, piece);
    if (!part.empty()) {
      platform::LocalSocket::Transfer sent = watcher.SendSome(part);
      if (sent.outcome == platform::LocalSocket::Transfer::kMoved) {
        input.remove_prefix(sent.bytes);
      } else if (sent.outcome != platform::LocalSocket::Transfer::kWouldBlock) {
        input = {};  // the door let go of it
      }
    }
    server->Service();
    if (round % 3 == 0) {
      platform::Page().Write("round " + std::to_string(round) + "\r\n");
      server->Refresh(platform::Page());
    }
    Drain(watcher, feed, ended);
    if (ended) input = {};
    if (feed.CurrentState() == watch::DoorFeed::State::kBroken) __builtin_trap();
    if (keyboard.Queued() > watch::WatchKeyboard::kMaxQueued) __builtin_trap();
  }
  while (keyboard.KeyPressed()) (void)keyboard.ReadKey();
  watcher.Close();
  // What it sent before it went is read first, a few kilobytes a wait.
  for (std::size_t wait = 0; wait < size / 1024 + 4 && server->Connected() != 0; ++wait) {
    server->Service();
  }
  if (server->Connected() != 0) __builtin_trap();
  platform::ResetPage();
  return 0;
}
