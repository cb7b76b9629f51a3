// Result of a fallible operation: a value, or the exact message the Python
// layer raises as ValueError.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zerandol {

struct Error {
  std::string message;
};

template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(state_).message; }
  Error take_error() { return std::move(std::get<1>(state_)); }

 private:
  std::variant<T, Error> state_;
};

// Outcome of a fallible operation that yields no value.
class Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_->message; }
  Error take_error() { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

}  // namespace zerandol

// Passes the error of a Status or Result up to the caller, which returns a
// Status or a Result.
#define ZERANDOL_TRY(expression)                           \
  do {                                                     \
    if (auto zerandol_try_ = (expression); !zerandol_try_) \
      return zerandol_try_.take_error();                   \
  } while (false)
