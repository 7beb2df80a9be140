// Data the nodes share: one counter in a file of the door's directory that
// every node adds to under a lock, and a line of text sent to the caller on
// another node.

#include <optional>
#include <string>

#include "kit/kit.h"
#include "tools.h"

namespace {

const char* const kCounterLock = "COUNTER";
const char* const kCounterFile = "COUNTER.DAT";

long ReadCounter() {
  const std::optional<std::string> text = DoorReadShared(kCounterFile);
  return text && !text->empty() ? std::stol(*text) : 0;
}

// One turn of a game: read, change and write the shared file under its lock,
// which goes again before the caller is asked anything.
bool AddOne() {
  DoorLock lock(kCounterLock);
  if (!lock.Held()) {
    DoorWriteLn("The counter is busy: " + lock.Why());
    return false;
  }
  return DoorWriteShared(lock, kCounterFile, std::to_string(ReadCounter() + 1));
}

long CounterNow() {
  DoorLock lock(kCounterLock);
  return lock.Held() ? ReadCounter() : -1;
}

void Add() {
  DoorLineField digits;
  digits.maxLength = 5;
  digits.allowed = "0123456789";
  DoorWrite("How many times? ");
  const std::string count = DoorInputLine(digits);
  const long times = count.empty() ? 0 : std::stol(count);
  const long before = CounterNow();
  long added = 0;
  while (added < times && AddOne()) ++added;
  DoorWriteLn("Added " + std::to_string(added) + ": the counter went from " +
              std::to_string(before) + " to " + std::to_string(CounterNow()) + ".");
}

void SendMessage() {
  DoorLineField digits;
  digits.maxLength = 3;
  digits.allowed = "0123456789";
  DoorWrite("To node: ");
  const std::string node = DoorInputLine(digits);
  DoorLineField text;
  text.maxLength = 60;
  DoorWrite("Message: ");
  const std::string message = DoorInputLine(text);
  if (node.empty() || message.empty()) return;
  switch (DoorSendNodeMessage(std::stoi(node), message)) {
    case NodeMessageSent::kSent:
      DoorWriteLn("Sent to node " + node + ".");
      break;
    case NodeMessageSent::kNoSuchNode:
      DoorWriteLn("Nobody is on node " + node + ".");
      break;
    case NodeMessageSent::kNotPublished:
      DoorWriteLn("This node runs unwatched, so it cannot reach the others.");
      break;
    case NodeMessageSent::kFailed:
      DoorWriteLn("The message could not be sent.");
      break;
  }
}

}  // namespace

void ShowSharedData() {
  NameShownScreen("shared data");
  DoorClearScreen();
  DoorWriteLn("Data the nodes share");
  for (;;) {
    DoorWriteLn("");
    DoorWriteLn("The counter stands at " + std::to_string(CounterNow()) + ".");
    const char choice =
        DoorMenu("[A] add to it  [M] message another node  [Q] back\nNodes> ", "AMQ");
    if (DoorState.DoorError != kDoorOk || choice == 'Q' || choice == 0) return;
    DoorWriteLn(std::string(1, choice));
    if (choice == 'A') Add();
    if (choice == 'M') SendMessage();
  }
}
