#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

// "This failed, and here is why", the one way a step below the door's
// DoorError codes and the run-time error stop tells a failure: it returns a
// Result, which holds what the step made or a Failure whose words say why,
// for the sysop's message. Nothing is thrown and no out-parameter is left
// half set. Where a caller must tell one failure from another, the failure
// carries a number besides its words; each step says which numbers it gives.
//
// Kept out of this style, each for a reason its header gives: the Line seam
// (plain answers, as its fakes give, and a failing line is a lost carrier),
// LocalSocket::SendSome/ReceiveSome and WaitForReadable (an outcome or a
// count on every frame and wait, with no words to show), and
// WriteStandardOutput (it may not allocate, so a failure cannot carry words).
namespace platform {

struct Failure {
  std::string why;
  // The number the failure is told apart by, where its words are not enough:
  // a run-time error number for the door's files, the system's error number
  // for sockets and directories; 0 when only the words matter.
  int code = 0;
};

// A failure the system reported by its error number, in the system's words.
Failure SystemFailure(int errorNumber);

// The words of a result that did not fail: none.
const std::string& NoFailure();

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // Why it failed; empty when it did not.
  const std::string& Why() const {
    return state_.index() == 1 ? std::get<1>(state_).why : NoFailure();
  }
  // The failure's number; 0 when it did not fail or gave none.
  int Code() const { return state_.index() == 1 ? std::get<1>(state_).code : 0; }
  bool FailedWith(std::errc cause) const { return Code() == static_cast<int>(cause); }

 private:
  std::variant<T, Failure> state_;
};

// A step that makes nothing: done, or a failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  explicit operator bool() const { return !failure_; }
  const std::string& Why() const { return failure_ ? failure_->why : NoFailure(); }
  int Code() const { return failure_ ? failure_->code : 0; }
  bool FailedWith(std::errc cause) const { return Code() == static_cast<int>(cause); }

 private:
  std::optional<Failure> failure_;
};

}  // namespace platform
