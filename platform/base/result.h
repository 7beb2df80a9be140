#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

// "This failed, and here is why", the one way a step below the door's
// DoorError codes and the run-time error stop tells a failure: it returns a
// Result, which holds what the step made or a Failure whose words say why,
// for the sysop's message. Nothing is thrown and no out-parameter is left
// half set.
namespace platform {

struct Failure {
  std::string why;
};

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

 private:
  std::optional<Failure> failure_;
};

}  // namespace platform
