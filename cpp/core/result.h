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

// Assigns the value of a Result to `target` (a variable, or a declaration
// such as `auto x`), or passes its error up like ZERANDOL_TRY.
#define ZERANDOL_ASSIGN_OR_RETURN(target, expression) \
  ZERANDOL_ASSIGN_OR_RETURN_(ZERANDOL_JOIN_(zerandol_result_, __COUNTER__), target, expression)
#define ZERANDOL_ASSIGN_OR_RETURN_(result, target, expression) \
  auto result = (expression);                                  \
  if (!result) return result.take_error();                     \
  target = std::move(*result)
#define ZERANDOL_JOIN_(a, b) ZERANDOL_JOIN_2_(a, b)
#define ZERANDOL_JOIN_2_(a, b) a##b
