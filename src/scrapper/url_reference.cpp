/*
 * Turns a link as written into an absolute address by working on split-up parts, not on the raw
 * text. resolve_reference trims the link, splits it and the base with split, picks each part from
 * one or the other, then joins the result with compose. Dot segments are removed only from paths
 * the link contributes to, after merge has placed a relative path beside the base's last segment.
 * The functions share no state, and a link that cannot or need not be resolved comes back as it
 * was passed in.
 */
#include "scrapper/url_reference.h"

#include <optional>
#include <string_view>

namespace gleanary::scrapper {
namespace {

// The five parts of a URI reference (RFC 3986, appendix B).
struct Parts {
  // An absent part differs from an empty one: "/a?" has an empty query and keeps its "?" in
  // compose, while "/a" has none.
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme(std::string_view text) {
  if (text.empty() || !is_alpha(text[0])) return false;
  for (char c : text) {
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// The cutting order matters: the fragment goes first, so the "?" in "a#b?c" stays in the fragment,
// and the query goes before the scheme and authority, so colons and slashes inside it are not
// taken for delimiters.
Parts split(std::string_view text) {
  Parts parts;
  if (auto hash = text.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (auto mark = text.find('?'); mark != std::string_view::npos) {
    parts.query = std::string(text.substr(mark + 1));
    text = text.substr(0, mark);
  }
  // A colon before any slash ends the scheme; "a b:c" has no valid scheme and stays a path.
  if (auto colon = text.find(':'); colon != std::string_view::npos &&
                                   colon < text.find('/') && is_scheme(text.substr(0, colon))) {
    parts.scheme = std::string(text.substr(0, colon));
    text = text.substr(colon + 1);
  }
  if (text.substr(0, 2) == "//") {
    text = text.substr(2);
    const auto end = text.find('/');
    parts.authority = std::string(text.substr(0, end));
    // What remains is empty or starts with a slash, so a path after an authority is never
    // relative.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  }
  parts.path = std::string(text);
  return parts;
}

// RFC 3986, 5.2.4.
std::string remove_dot_segments(std::string_view input) {
  // Input shrinks from the front while finished segments gather in output. "/a/b/../x" moves "/a"
  // and "/b" across, then "/../" drops "/b" and leaves "/x", giving "/a/x".
  std::string output;
  auto drop_last_segment = [&output] {
    const auto slash = output.rfind('/');
    // With no slash left the whole output goes, so surplus ".." steps stop at the root.
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.substr(0, 3) == "../") {
      input.remove_prefix(3);
    } else if (input.substr(0, 2) == "./") {
      input.remove_prefix(2);
    } else if (input.substr(0, 3) == "/./") {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.substr(0, 4) == "/../") {
      // Three of the four characters go; the last slash stays to begin the next segment.
      input.remove_prefix(3);
      drop_last_segment();
    } else if (input == "/..") {
      input = "/";
      drop_last_segment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The search starts at 1 to skip a leading slash, so each segment carries the slash before
      // it and not the one after.
      const auto next = input.find('/', 1);
      const auto segment = input.substr(0, next);
      output += segment;
      input.remove_prefix(segment.size());
    }
  }
  return output;
}

// RFC 3986, 5.2.3.
std::string merge(const Parts& base, const std::string& path) {
  if (base.authority && base.path.empty()) return "/" + path;
  const auto slash = base.path.rfind('/');
  return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

// RFC 3986, 5.3.
std::string compose(const Parts& parts) {
  std::string out;
  if (parts.scheme) out += *parts.scheme + ":";
  if (parts.authority) out += "//" + *parts.authority;
  out += parts.path;
  if (parts.query) out += "?" + *parts.query;
  if (parts.fragment) out += "#" + *parts.fragment;
  return out;
}

std::string_view trimmed(std::string_view text) {
  auto ignorable = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && ignorable(text.front())) text.remove_prefix(1);
  while (!text.empty() && ignorable(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string resolve_reference(const std::string& base_text, const std::string& reference) {
  const std::string_view ref_text = trimmed(reference);
  // Early returns hand back the original text, surrounding white space included; only the split
  // works on the trimmed view.
  if (ref_text.empty()) return reference;
  const Parts ref = split(ref_text);
  if (ref.scheme) return reference;
  const Parts base = split(base_text);
  const bool fragment_only = !ref.authority && ref.path.empty() && !ref.query;
  // "about:blank" has neither an authority nor a leading slash, so "x" is left alone against it,
  // but "#top" still gives "about:blank#top".
  const bool hierarchical = base.authority || base.path.rfind('/', 0) == 0;
  if (!base.scheme || (!hierarchical && !fragment_only)) return reference;

  Parts target;
  target.scheme = base.scheme;
  if (ref.authority) {
    target.authority = ref.authority;
    target.path = remove_dot_segments(ref.path);
    target.query = ref.query;
  } else {
    target.authority = base.authority;
    if (ref.path.empty()) {
      target.path = base.path;
      // A link without a path keeps the base's query unless it brings its own: against "/a?p=1",
      // "#t" gives "/a?p=1#t" and "?q=2" gives "/a?q=2".
      target.query = ref.query ? ref.query : base.query;
    } else {
      target.path = remove_dot_segments(ref.path.front() == '/' ? ref.path : merge(base, ref.path));
      target.query = ref.query;
    }
  }
  // The base's fragment is never carried over, even when the link has none.
  target.fragment = ref.fragment;
  return compose(target);
}

}  // namespace gleanary::scrapper
