#include "watch/watch_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/terminal_display.h"

namespace platform {
namespace {

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

bool SendAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The node number of a name of the form node<N>.sock, or none.
std::optional<int> NodeOfName(std::string_view name) {
  if (!name.starts_with("node") || !name.ends_with(".sock")) return std::nullopt;
  std::string_view digits = name.substr(4, name.size() - 4 - 5);
  int node = 0;
  auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
  if (digits.empty() || failure != std::errc{} || end != digits.data() + digits.size() ||
      node < 1 || node > 255 || digits.front() == '0') {
    return std::nullopt;
  }
  return node;
}

}  // namespace

std::unique_ptr<WatchSession> WatchSession::Connect(const std::string& path, bool wantKeys,
                                                    std::string& reason) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    reason = path + ": the name is too long for a socket";
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Connected without waiting: a door too busy to take connections must not
  // hang the watcher.
  int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) {
    reason = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    ::close(descriptor);
    reason = error == ENOENT || error == ECONNREFUSED ? "no door is running there"
             : error == EAGAIN                        ? "the door is not answering"
                                                      : std::strerror(error);
    reason = path + ": " + reason;
    return nullptr;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  std::unique_ptr<WatchSession> session(new WatchSession(descriptor));
  watch::WatcherHello hello;
  hello.wantsKeys = wantKeys;
  if (!SendAll(descriptor, watch::Encode(hello))) {
    reason = path + ": the door closed the connection";
    return nullptr;
  }
  return session;
}

WatchSession::WatchSession(int descriptor) : descriptor_(descriptor) {}

WatchSession::~WatchSession() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void WatchSession::Take(watch::DoorMessage& message) {
  ++messages_;
  if (auto* hello = std::get_if<watch::DoorHello>(&message)) {
    if (hello_ || hello->version != watch::kVersion) {
      state_ = State::kBroken;
      error_ = hello_ ? "a second hello"
                      : "the door speaks protocol version " + std::to_string(hello->version) +
                            ", this watcher version " + std::to_string(watch::kVersion);
    }
    hello_ = *hello;
    return;
  }
  if (!hello_) {
    state_ = State::kBroken;
    error_ = "the door did not begin with a hello";
    return;
  }
  if (auto* page = std::get_if<watch::FullPage>(&message)) {
    watch::Apply(*page, copy_);
    // The first page's bells rang before this watcher came.
    if (!hasPage_) bellsHeard_ = copy_.state.bells;
    hasPage_ = true;
  } else if (auto* changes = std::get_if<watch::Changes>(&message)) {
    if (!hasPage_) {
      state_ = State::kBroken;
      error_ = "changes before the first page";
      return;
    }
    watch::Apply(*changes, copy_);
  } else if (auto* status = std::get_if<watch::Status>(&message)) {
    status_ = *status;
  } else if (std::holds_alternative<watch::End>(message)) {
    state_ = State::kEnded;
  }
}

WatchSession::State WatchSession::Receive(int timeoutMs) {
  if (state_ != State::kWaiting) return state_;
  pollfd in{descriptor_, POLLIN, 0};
  int ready = ::poll(&in, 1, timeoutMs);
  if (ready <= 0) return state_;
  char buffer[8192];
  ssize_t got = ::recv(descriptor_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return state_;
  if (got <= 0) {
    state_ = State::kLost;
    return state_;
  }
  reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  while (state_ == State::kWaiting) {
    std::optional<watch::DoorMessage> message = reader_.Next();
    if (!message) break;
    Take(*message);
  }
  if (state_ == State::kWaiting && reader_.Failed()) {
    state_ = State::kBroken;
    error_ = reader_.Error();
  }
  return state_;
}

bool WatchSession::WaitForPage(int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  while (!hasPage_ && state_ == State::kWaiting) {
    std::int64_t left = deadline - NowMs();
    if (left <= 0) break;
    Receive(static_cast<int>(left));
  }
  return hasPage_;
}

std::uint32_t WatchSession::TakeBells() {
  std::uint32_t rung = copy_.state.bells - bellsHeard_;
  bellsHeard_ = copy_.state.bells;
  return rung;
}

bool WatchSession::SendKeys(std::string_view keys) {
  while (!keys.empty()) {
    std::string_view part = keys.substr(0, watch::kMaxKeys);
    if (!SendAll(descriptor_, watch::Encode(watch::Keys{std::string(part)}))) return false;
    keys.remove_prefix(part.size());
  }
  return true;
}

AttachOutcome AttachToDoor(const std::string& path, bool keys) {
  AttachOutcome outcome;
  std::unique_ptr<WatchSession> session = WatchSession::Connect(path, keys, outcome.message);
  if (!session) return outcome;
  if (!session->WaitForPage(5000)) {
    outcome.message = session->CurrentState() == WatchSession::State::kBroken ? session->Error()
                      : session->CurrentState() == WatchSession::State::kWaiting
                          ? "the door did not answer"
                          : "the door closed the connection";
    return outcome;
  }
  std::unique_ptr<TerminalDisplay> display =
      TerminalDisplay::Open(STDIN_FILENO, STDOUT_FILENO, outcome.message);
  if (!display) return outcome;
  display->Show(session->Page());
  bool scanCodeNext = false;  // the byte after a 0 is a scan code, never Ctrl-]
  while (true) {
    pollfd fds[2] = {{session->Descriptor(), POLLIN, 0}, {display->InputDescriptor(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      WatchSession::State state = session->Receive(0);
      display->Show(session->Page());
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
      scanCodeNext = !scanCodeNext && *key == 0;
      typed.push_back(static_cast<char>(*key));
    }
    if (!typed.empty() && session->KeysAllowed() && !session->SendKeys(typed)) {
      outcome.how = AttachOutcome::kLost;
      break;
    }
    if (fds[1].revents & POLLIN) display->Show(session->Page());
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      outcome.how = AttachOutcome::kDetached;  // the terminal went away
      break;
    }
  }
  display->Close();
  return outcome;
}

std::vector<RunningNode> ListRunningNodes(const std::string& directory, int timeoutMs,
                                          std::string& error) {
  std::vector<RunningNode> nodes;
  DIR* listing = ::opendir(directory.c_str());
  if (!listing) {
    // No directory yet simply means no door has published.
    if (errno != ENOENT) error = directory + ": " + std::strerror(errno);
    return nodes;
  }
  while (dirent* entry = ::readdir(listing)) {
    if (auto node = NodeOfName(entry->d_name)) {
      nodes.push_back(RunningNode{*node, directory + "/" + entry->d_name, std::nullopt, {}});
    }
  }
  ::closedir(listing);
  std::sort(nodes.begin(), nodes.end(),
            [](const RunningNode& a, const RunningNode& b) { return a.node < b.node; });
  // Connect to all first, so slow doors answer in parallel.
  std::vector<std::unique_ptr<WatchSession>> sessions;
  for (RunningNode& node : nodes)
    sessions.push_back(WatchSession::Connect(node.path, false, node.problem));
  const std::int64_t deadline = NowMs() + timeoutMs;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    WatchSession* session = sessions[i].get();
    if (!session) continue;
    while (!session->Status() && session->CurrentState() == WatchSession::State::kWaiting) {
      std::int64_t left = deadline - NowMs();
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

}  // namespace platform
