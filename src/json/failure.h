#pragma once
// The texts of every decoding failure and the words that name what was found.
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace gleanary::json {

// What was found, as failure texts name it: null, boolean `true`, integer `5`,
// floating point `1.0`, string "x", sequence, map.
std::string unexpected_words(const Value& value);

// A text in debug form: double quotes, \" \\ \t \r \n \0 escaped, other non-printable
// characters as \u{hex}, invalid UTF-8 bytes as \xNN.
std::string debug_quoted(std::string_view text);

std::string invalid_type(std::string_view found, std::string_view expected);    // invalid type: {}, expected {}
std::string invalid_value(std::string_view found, std::string_view expected);   // invalid value: {}, expected {}
std::string invalid_length(std::size_t length, std::string_view expected);      // invalid length {}, expected {}
std::string missing_field(std::string_view name);                               // missing field `{}`
std::string duplicate_field(std::string_view name);                             // duplicate field `{}`
// unknown variant `{}`, expected {}: `a`; `a` or `b`; one of `a`, `b`, `c`.
std::string unknown_variant(std::string_view text, const std::vector<std::string_view>& variants);

}  // namespace gleanary::json
