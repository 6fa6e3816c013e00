#pragma once
// UTF-8 validation that says where and how a text goes wrong, so row readers can report
// "invalid utf-8 sequence of N bytes from index I" exactly.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gleanary {

struct Utf8Error {
  std::size_t valid_up_to;               // bytes before the bad sequence
  std::optional<std::size_t> error_len;  // none: the text ends inside a sequence

  // "invalid utf-8 sequence of {} bytes from index {}" or
  // "incomplete utf-8 byte sequence from index {}".
  std::string message() const;
};

std::optional<Utf8Error> validate_utf8(std::string_view bytes);
inline bool is_valid_utf8(std::string_view bytes) { return !validate_utf8(bytes).has_value(); }

}  // namespace gleanary
