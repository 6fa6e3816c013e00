#include "scrapper/url_check.h"

#include <arpa/inet.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace gleanary::scrapper {
namespace {

constexpr std::string_view kSpecialSchemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

// Leading and trailing C0 controls and spaces go, tabs and line breaks anywhere go.
std::string preprocess(std::string_view text) {
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

std::optional<std::string> read_scheme(std::string_view text, std::size_t& after_colon) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (c == ':') {
      std::string scheme(text.substr(0, i));
      std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      after_colon = i + 1;
      return scheme;
    }
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool forbidden_domain_code_point(unsigned char c) {
  return forbidden_host_code_point(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

// One IPv4 part: decimal, 0x-hex or 0-octal. Empty when it is not a number.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    if (value > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / static_cast<unsigned>(radix)) {
      value = UINT64_MAX;  // far beyond any valid part
    } else {
      value = value * radix + digit;
    }
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(),
                                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return true;
  }
  return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' &&
         (last[1] == 'x' || last[1] == 'X');
}

Result<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return make_error("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return make_error("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return make_error("invalid IPv4 address");
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return make_error("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

Result<std::string> domain_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  const uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                           UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
  UIDNA* idna = uidna_openUTS46(options, &status);
  if (U_FAILURE(status)) return make_error("invalid international domain name");
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                          out.data(), static_cast<int32_t>(out.size()), &info,
                                          &status);
  uidna_close(idna);
  // Hyphen placement and DNS lengths are not checked by URL parsing.
  const uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                           UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                           UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  if (U_FAILURE(status) || (info.errors & ~ignored) != 0 || length <= 0) {
    return make_error("invalid international domain name");
  }
  out.resize(static_cast<std::size_t>(length));
  return out;
}

Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return make_error("invalid IPv6 address");
    std::string inner(input.substr(1, input.size() - 2));
    in6_addr address{};
    if (inet_pton(AF_INET6, inner.c_str(), &address) != 1) {
      return make_error("invalid IPv6 address");
    }
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &address, text, sizeof text);
    return "[" + std::string(text) + "]";
  }
  if (!special) {
    for (unsigned char c : input) {
      if (forbidden_host_code_point(c)) return make_error("invalid domain character");
    }
    return std::string(input);
  }
  if (input.empty()) return make_error("empty host");
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return ascii;
  for (unsigned char c : *ascii) {
    if (forbidden_domain_code_point(c)) return make_error("invalid domain character");
  }
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

struct Authority {
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
};

Result<Authority> parse_authority(std::string_view authority, std::string_view scheme,
                                  bool special) {
  bool had_credentials = false;
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
    had_credentials = true;
  }
  // The port begins at the last colon outside an IPv6 literal.
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  std::string_view host_text = authority.substr(0, colon);
  Authority out;
  if (colon != std::string_view::npos) {
    std::string_view port_text = authority.substr(colon + 1);
    if (host_text.empty()) return make_error("empty host");
    if (!port_text.empty()) {
      std::uint32_t port = 0;
      for (char c : port_text) {
        if (c < '0' || c > '9') return make_error("invalid port number");
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (port > 65535) return make_error("invalid port number");
      }
      if (default_port(scheme) != port) out.port = static_cast<std::uint16_t>(port);
    }
  }
  if (host_text.empty()) {
    if (special && scheme != "file") return make_error("empty host");
    if (had_credentials || out.port) return make_error("empty host");
    out.host = std::string();
    return out;
  }
  if (scheme == "file" && host_text == "localhost") {
    out.host = std::string();
    return out;
  }
  auto host = parse_host(host_text, special);
  if (!host) return std::move(host).take_error();
  out.host = std::move(host).value();
  return out;
}

}  // namespace

bool UrlParts::special() const {
  return std::find(std::begin(kSpecialSchemes), std::end(kSpecialSchemes), scheme) !=
         std::end(kSpecialSchemes);
}

std::string UrlParts::origin() const {
  if (scheme == "blob") {
    auto inner = parse_absolute_url(rest);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (!default_port(scheme) || !host) return "null";
  std::string out = scheme + "://" + *host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

Result<UrlParts> parse_absolute_url(std::string_view text) {
  const std::string input = preprocess(text);
  std::size_t position = 0;
  auto scheme = read_scheme(input, position);
  if (!scheme) return make_error(kRelativeWithoutBase);
  UrlParts url;
  url.scheme = *scheme;
  const bool special = url.special();
  std::string_view tail = std::string_view(input).substr(position);
  auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };

  bool has_authority = false;
  if (special && url.scheme != "file") {
    // Special schemes take the authority whatever slashes (or none) come first.
    while (!tail.empty() && is_slash(tail.front())) tail.remove_prefix(1);
    has_authority = true;
  } else if (tail.size() >= 2 && is_slash(tail[0]) && is_slash(tail[1])) {
    tail.remove_prefix(2);
    has_authority = true;
  }
  if (has_authority) {
    std::size_t end = 0;
    while (end < tail.size() && !is_slash(tail[end]) && tail[end] != '?' && tail[end] != '#') {
      ++end;
    }
    auto authority = parse_authority(tail.substr(0, end), url.scheme, special);
    if (!authority) return std::move(authority).take_error();
    url.host = std::move(authority->host);
    url.port = authority->port;
    tail.remove_prefix(end);
  }
  url.rest = std::string(tail);
  return url;
}

Result<std::string> navigation_address(const std::string& text) {
  auto parsed = parse_absolute_url(text);
  if (parsed) return text;
  if (parsed.error() != kRelativeWithoutBase) return std::move(parsed).take_error();
  std::string prefixed = "https://" + text;
  auto again = parse_absolute_url(prefixed);
  if (!again) return std::move(again).take_error();
  return prefixed;
}

}  // namespace gleanary::scrapper
