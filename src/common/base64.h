#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace gleanary {

std::string base64_encode(std::string_view bytes);
// The length of the Base64 of `size` bytes, padding included.
constexpr std::size_t base64_length(std::size_t size) { return 4 * ((size + 2) / 3); }
// Appends the Base64 of `bytes` to `out`, so a long text is made without another copy.
void append_base64(std::string& out, std::string_view bytes);
// Empty when the text is not standard padded Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace gleanary
