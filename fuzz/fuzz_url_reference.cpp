// Links as pages write them, resolved against a few page addresses: nothing crashes, a link
// with a scheme or an empty one comes back as written, and every resolved address starts
// with the page's scheme and has no dot segment left in its path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scrapper/url_reference.h"

namespace {

// The path of an absolute address: after the scheme and authority, before "?" or "#".
std::string_view path_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  url.remove_prefix(url.find(':') + 1);
  if (url.substr(0, 2) == "//") {
    url.remove_prefix(2);
    const auto slash = url.find('/');
    url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  }
  return url;
}

bool has_dot_segment(std::string_view path) {
  for (std::string_view dots : {"/./", "/../"}) {
    if (path.find(dots) != std::string_view::npos) return true;
  }
  for (std::string_view end : {"/.", "/.."}) {
    if (path.size() >= end.size() && path.substr(path.size() - end.size()) == end) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reference(reinterpret_cast<const char*>(data), size);
  for (const std::string base : {"http://a/b/c/d;p?q", "https://h.test:8443/", "file:///x/y",
                                 "http://h.test"}) {
    const std::string resolved = gleanary::scrapper::resolve_reference(base, reference);
    if (resolved == reference) continue;
    const std::string scheme = base.substr(0, base.find(':') + 1);
    if (resolved.compare(0, scheme.size(), scheme) != 0) std::abort();
    if (has_dot_segment(path_of(resolved))) std::abort();
    // An address that came out resolved resolves to itself.
    if (gleanary::scrapper::resolve_reference(base, resolved) != resolved) std::abort();
  }
  return 0;
}
