#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace gleanary {

std::string base64_encode(std::string_view bytes);
// Empty when the text is not standard padded Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace gleanary
