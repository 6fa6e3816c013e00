#pragma once
// Resolving a link as written in a page against the page's address, by the reference
// resolution of RFC 3986 (section 5.2): "page.html", "../up", "?q=1", "#top" and
// "//host/x" become absolute addresses.
#include <string>

namespace gleanary::scrapper {

// `reference` resolved against the absolute URL `base`. Answered unchanged: the empty text,
// a reference that carries its own scheme (absolute, javascript:, mailto:), and any reference
// but a fragment when `base` has no hierarchy to resolve against (about:blank, data:).
// Leading and trailing white space and control characters are ignored, as a browser does.
std::string resolve_reference(const std::string& base, const std::string& reference);

}  // namespace gleanary::scrapper
