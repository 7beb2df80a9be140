#include "watch/watch_client.h"

#include <algorithm>
#include <charconv>

#include "platform/process/environment.h"
#include "platform/rendezvous/directories.h"
#include "platform/terminal/terminal_display.h"

namespace watch {
namespace {

// The node number of a name of the form node<N>.sock, or none.
std::optional<int> NodeOfName(std::string_view name) {
  if (!name.starts_with("node") || !name.ends_with(".sock")) return std::nullopt;
  // The prefix and suffix cannot overlap, so the name has at least 9 characters and this length
  // cannot go below zero. For node12.sock it is 11 - 4 - 5 = 2.
  std::string_view digits = name.substr(4, name.size() - 4 - 5);
  int node = 0;
  auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
  // The whole middle must be a number from 1 to 255. node7x.sock fails because parsing stops
  // before the end, and node07.sock because a leading zero would give one node two names.
  if (digits.empty() || failure != std::errc{} || end != digits.data() + digits.size() ||
      node < 1 || node > 255 || digits.front() == '0') {
    return std::nullopt;
  }
  return node;
}

constexpr std::int64_t kHintMs = 3000;

// The line a read-only watcher sees over the status bar for a moment when it
// types, since its keys go nowhere.
page::TextPage WithReadOnlyHint(page::TextPage page, int node) {
  std::string hint = " Read-only: keys typed here go nowhere; brinvale watch " +
                     std::to_string(node) + " --keys lets you type.";
  // Padding to the full width covers the whole bottom row; the same call cuts a hint that is too
  // long. The page is a by-value copy, so the session's own page is untouched.
  hint.resize(page::TextPage::kColumns, ' ');
  page.PutText(1, page::TextPage::kRows, hint, 0x70);
  return page;
}

// Why a watcher could not reach a door, as the watcher is told it.
std::string WhyNotConnected(const platform::Result<platform::LocalSocket>& connected) {
  if (connected.FailedWith(std::errc::filename_too_long))
    return "the name is too long for a socket";
  if (connected.FailedWith(std::errc::no_such_file_or_directory) ||
      connected.FailedWith(std::errc::connection_refused)) {
    return "no door is running there";
  }
  if (connected.FailedWith(std::errc::resource_unavailable_try_again)) {
    return "the door is not answering";
  }
  return connected.Why();
}

}  // namespace

platform::Result<std::unique_ptr<WatchSession>> WatchSession::Connect(const std::string& path,
                                                                      bool wantKeys) {
  // Connected without waiting: a door too busy to take connections must not
  // hang the watcher.
  platform::Result<platform::LocalSocket> connected = platform::LocalSocket::Connect(path);
  if (!connected) {
    return platform::Failure{path + ": " + WhyNotConnected(connected)};
  }
  platform::LocalSocket socket = std::move(*connected);
  socket.SetWaiting(true);
  std::unique_ptr<WatchSession> session(new WatchSession(std::move(socket)));
  WatcherHello hello;
  hello.wantsKeys = wantKeys;
  if (!session->socket_.SendAll(Encode(hello))) {
    return platform::Failure{path + ": the door closed the connection"};
  }
  return session;
}

WatchSession::State WatchSession::Receive(int timeoutMs) {
  if (state_ != State::kWaiting) return state_;
  platform::Readiness in{socket_.Descriptor()};
  if (platform::WaitForReadable(std::span(&in, 1), timeoutMs) <= 0) return state_;
  char buffer[8192];
  platform::LocalSocket::Transfer got = socket_.ReceiveSome(buffer, sizeof buffer);
  if (got.outcome == platform::LocalSocket::Transfer::kWouldBlock) return state_;
  if (got.outcome != platform::LocalSocket::Transfer::kMoved) {
    state_ = State::kLost;
    return state_;
  }
  // A page larger than the buffer takes several calls, since the feed keeps an unfinished frame
  // until the rest arrives.
  switch (feed_.Feed(std::string_view(buffer, got.bytes))) {
    case DoorFeed::State::kWaiting:
      break;
    case DoorFeed::State::kEnded:
      state_ = State::kEnded;
      break;
    case DoorFeed::State::kBroken:
      state_ = State::kBroken;
      break;
  }
  return state_;
}

bool WatchSession::WaitForPage(int timeoutMs) {
  // The timeout covers the whole wait, not each read: with 5000 ms, a status that comes after 1200
  // ms leaves 3800 for the page.
  const std::int64_t deadline = platform::MonotonicMilliseconds() + timeoutMs;
  while (!HasPage() && state_ == State::kWaiting) {
    std::int64_t left = deadline - platform::MonotonicMilliseconds();
    if (left <= 0) break;
    Receive(static_cast<int>(left));
  }
  // Tests the page and not the state, because a page and the end can arrive in one read, and that
  // still counts as success.
  return HasPage();
}

bool WatchSession::SendKeys(std::string_view keys) {
  while (!keys.empty()) {
    // Encode would cut a longer piece, so 150 bytes go as 64, 64 and 22. When a later part fails,
    // the earlier ones have already been sent.
    std::string_view part = keys.substr(0, kMaxKeys);
    if (!socket_.SendAll(Encode(Keys{std::string(part)}))) return false;
    keys.remove_prefix(part.size());
  }
  return true;
}

AttachOutcome AttachToDoor(const std::string& path, bool keys) {
  AttachOutcome outcome;
  platform::Result<std::unique_ptr<WatchSession>> connected = WatchSession::Connect(path, keys);
  if (!connected) {
    outcome.message = connected.Why();
    return outcome;
  }
  std::unique_ptr<WatchSession> session = std::move(*connected);
  if (!session->WaitForPage(5000)) {
    outcome.message = session->CurrentState() == WatchSession::State::kBroken ? session->Error()
                      : session->CurrentState() == WatchSession::State::kWaiting
                          ? "the door did not answer"
                          : "the door closed the connection";
    return outcome;
  }
  platform::Result<std::unique_ptr<platform::TerminalDisplay>> opened =
      platform::TerminalDisplay::Open(platform::kStandardInput, platform::kStandardOutput);
  if (!opened) {
    outcome.message = opened.Why();
    return outcome;
  }
  std::unique_ptr<platform::TerminalDisplay> display = std::move(*opened);
  std::int64_t hintUntil = 0;  // while the read-only hint shows
  auto show = [&] {
    bool hinting = platform::MonotonicMilliseconds() < hintUntil;
    display->Show(hinting ? WithReadOnlyHint(session->Page(), session->Node()) : session->Page());
  };
  show();
  bool scanCodeNext = false;  // the byte after a 0 is a scan code, never Ctrl-]
  while (true) {
    platform::Readiness ready[2] = {{session->Descriptor()}, {display->InputDescriptor()}};
    const std::int64_t hintLeft = hintUntil - platform::MonotonicMilliseconds();
    // Only a showing hint needs a timed wake-up, to take it down again; 0 in hintUntil means there
    // is none.
    const int timeout = hintUntil == 0 ? -1 : static_cast<int>(std::max<std::int64_t>(hintLeft, 0));
    if (platform::WaitForReadable(ready, timeout) < 0) break;
    if (hintUntil != 0 && platform::MonotonicMilliseconds() >= hintUntil) {
      hintUntil = 0;
      show();
    }
    // A hang-up also goes through Receive, which reads what is left and notices the close. Showing
    // before the state is tested leaves the door's last page on the terminal.
    if (ready[0].readable || ready[0].hungUp) {
      WatchSession::State state = session->Receive(0);
      show();
      for (std::uint32_t bells = session->TakeBells(); bells > 0; --bells) display->Beep();
      if (state != WatchSession::State::kWaiting) {
        outcome.how = state == WatchSession::State::kEnded  ? AttachOutcome::kEnded
                      : state == WatchSession::State::kLost ? AttachOutcome::kLost
                                                            : AttachOutcome::kFailed;
        outcome.message = session->Error();
        break;
      }
    }
    // Keys are read even when the display says nothing is waiting: a resize
    // arrives the same way and is handled by the next Show.
    std::string typed;
    while (std::optional<std::uint8_t> key = display->ReadKey()) {
      if (*key == kDetachKey && !scanCodeNext) {
        outcome.how = AttachOutcome::kDetached;
        display->Close();
        return outcome;
      }
      // A 0 that is itself a scan code does not start another pair: 0, 0, 0x1D detaches, while 0,
      // 0x1D is passed on as a key. The flag outlives the inner loop because a pair may be split
      // between two wakes.
      scanCodeNext = !scanCodeNext && *key == 0;
      typed.push_back(static_cast<char>(*key));
    }
    // The door's hello decides this, not the keys argument: a door may refuse keys that were asked
    // for.
    if (!typed.empty() && session->KeysAllowed() && !session->SendKeys(typed)) {
      outcome.how = AttachOutcome::kLost;
      break;
    }
    if (!typed.empty() && !session->KeysAllowed()) {
      hintUntil = platform::MonotonicMilliseconds() + kHintMs;
      show();
    }
    if (ready[1].readable) show();
    // Tested after the keys are handled, so those read just before the terminal went away are
    // still sent.
    if (ready[1].hungUp) {
      outcome.how = AttachOutcome::kDetached;  // the terminal went away
      break;
    }
  }
  display->Close();
  return outcome;
}

platform::Result<std::vector<RunningNode>> ListRunningNodes(const std::string& directory,
                                                            int timeoutMs) {
  std::vector<RunningNode> nodes;
  platform::Result<std::vector<std::string>> listed = platform::ListDirectory(directory);
  if (!listed) {
    // No directory yet simply means no door has published.
    if (!listed.FailedWith(std::errc::no_such_file_or_directory)) {
      return platform::Failure{directory + ": " + listed.Why()};
    }
    return nodes;
  }
  for (const std::string& name : *listed) {
    if (auto node = NodeOfName(name)) {
      nodes.push_back(RunningNode{*node, directory + "/" + name, std::nullopt, {}});
    }
  }
  std::sort(nodes.begin(), nodes.end(),
            [](const RunningNode& a, const RunningNode& b) { return a.node < b.node; });
  // Connect to all first, so slow doors answer in parallel.
  std::vector<std::unique_ptr<WatchSession>> sessions;
  for (RunningNode& node : nodes) {
    platform::Result<std::unique_ptr<WatchSession>> connected =
        WatchSession::Connect(node.path, false);
    if (!connected) node.problem = connected.Why();
    sessions.push_back(connected ? std::move(*connected) : nullptr);
  }
  const std::int64_t deadline = platform::MonotonicMilliseconds() + timeoutMs;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    WatchSession* session = sessions[i].get();
    if (!session) continue;
    while (!session->Status() && session->CurrentState() == WatchSession::State::kWaiting) {
      std::int64_t left = deadline - platform::MonotonicMilliseconds();
      if (left <= 0) break;
      session->Receive(static_cast<int>(left));
    }
    nodes[i].status = session->Status();
    if (!nodes[i].status) {
      nodes[i].problem = session->CurrentState() == WatchSession::State::kBroken ? session->Error()
                         : session->CurrentState() == WatchSession::State::kWaiting
                             ? "not answering"
                             : "the door closed the connection";
    }
  }
  // Sockets that no door listens on any more are not running nodes.
  std::erase_if(nodes, [](const RunningNode& node) {
    return !node.status && node.problem.ends_with("no door is running there");
  });
  return nodes;
}

}  // namespace watch
