#pragma once
// Values that go into a request path (session and element ids, attribute and property
// names) are sent as one path segment each, so "#", "/", "%" or a space in a name can never
// change which resource is asked for.
#include <string>
#include <string_view>

namespace gleanary::webdriver {

// `value` with every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~) written as %XX.
std::string path_segment(std::string_view value);

}  // namespace gleanary::webdriver
