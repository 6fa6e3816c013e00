#pragma once
// Checking a text as an absolute URL by the WHATWG URL rules, and the origin of a URL. The
// check parses; it never rewrites the text that is sent on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace gleanary::scrapper {

// The text of the failure for a text without a scheme.
inline constexpr const char* kRelativeWithoutBase = "relative URL without a base";

struct UrlParts {
  std::string scheme;               // lower-case
  std::optional<std::string> host;  // serialised: domains in ASCII lower case, [v6], IPv4
  std::optional<std::uint16_t> port;
  std::string rest;                 // path, query and fragment as written

  bool special() const;
  // The ASCII serialisation of the origin: scheme://host[:port] for http(s), ws(s) and ftp
  // (the port only when not the scheme's default), "null" for every other scheme.
  std::string origin() const;
};

// Parses `text` as an absolute URL. Fails with kRelativeWithoutBase when it has no scheme,
// and with another description ("empty host", "invalid port number", ...) otherwise.
Result<UrlParts> parse_absolute_url(std::string_view text);

// The address `navigate` sends: `text` itself when it is an absolute URL, "https://" + text
// when it only lacks a scheme and then parses, else the parse failure.
Result<std::string> navigation_address(const std::string& text);

}  // namespace gleanary::scrapper
