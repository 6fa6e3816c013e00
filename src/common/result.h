/*
 * Carries either a value or an error message out of a function, and callers test ok() before
 * reading either side. The general form keeps both in one variant; the void form needs just an
 * optional message. Implicit constructors let a function return a plain value or make_error(...)
 * directly.
 */
#pragma once
// Errors are values: a Result holds either the value or the exact text the page will see.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace gleanary {

struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  // Choosing the alternative by index keeps value and error apart whatever T is.
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Throws std::bad_variant_access when the Result holds a value.
  const std::string& error() const { return std::get<1>(data_).message; }
  Error take_error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // No message means success, so `return {}` from a Status function reports success.
  Result() = default;
  Result(Error error) : error_(std::move(error.message)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return *error_; }
  Error take_error() && { return Error{std::move(*error_)}; }

 private:
  std::optional<std::string> error_;
};

using Status = Result<void>;

}  // namespace gleanary
