#pragma once
// UTF-8 validation that says where and how a text goes wrong, so row readers can report
// "invalid utf-8 sequence of N bytes from index I" exactly.
#include <cstddef>
#include <filesystem>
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

// Each invalid sequence, and an unfinished one at the end, replaced by one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path as text for lines and replies: its bytes, made valid UTF-8 as above.
inline std::string path_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

}  // namespace gleanary
