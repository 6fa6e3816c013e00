// Links resolved against the page's address.
#include <gtest/gtest.h>

#include "scrapper/url_reference.h"

namespace gleanary::scrapper {
namespace {

struct Case {
  const char* reference;
  const char* expected;
};

// The normal and abnormal examples of RFC 3986, section 5.4, on its base address.
TEST(ResolveReference, FollowsTheReferenceResolutionExamples) {
  // The base ends in a segment with a parameter and a query, so the rows can tell what is kept:
  // "g" replaces "d;p?q" whole, "?y" keeps "d;p", and "#s" keeps the query too.
  const std::string base = "http://a/b/c/d;p?q";
  const Case cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_reference(base, c.reference), c.expected) << c.reference;
  }
}

TEST(ResolveReference, LeavesWhatCannotOrNeedNotBeResolved) {
  // Blanks around a reference are dropped before resolving, as in " ../c\n", but a reference of
  // nothing else comes back as it was. "a b:c" is relative, since a scheme cannot contain a space.
  // An absolute reference is not normalised: the capitals, the port and "/./" stay. On about:blank
  // there is no path to resolve against, yet a fragment is still attached.
  const struct {
    const char* base;
    const char* reference;
    const char* expected;
  } cases[] = {
      {"https://h.test:8443/dir/page.html?x=1#f", "../up", "https://h.test:8443/up"},
      {"https://h.test:8443/dir/page.html?x=1#f", "#top", "https://h.test:8443/dir/page.html?x=1#top"},
      {"https://h.test/dir/", "//other.test/x", "https://other.test/x"},
      {"http://h.test", "page.html", "http://h.test/page.html"},
      {"http://h.test/a/b", " ../c\n", "http://h.test/c"},
      {"http://h.test/a/b", "", ""},
      {"http://h.test/a/b", "  ", "  "},
      {"http://h.test/a/b", "javascript:void(0)", "javascript:void(0)"},
      {"http://h.test/a/b", "mailto:someone@h.test", "mailto:someone@h.test"},
      {"http://h.test/a/b", "HTTPS://Other.Test:443/./x", "HTTPS://Other.Test:443/./x"},
      {"http://h.test/a/b", "a b:c", "http://h.test/a/a b:c"},
      {"about:blank", "page.html", "page.html"},
      {"about:blank", "#top", "about:blank#top"},
      {"file:///srv/pages/a.html", "b.html", "file:///srv/pages/b.html"},
  };
  for (const auto& c : cases) {
    // The quotes make an empty or blank reference visible in the failure text.
    EXPECT_EQ(resolve_reference(c.base, c.reference), c.expected)
        << c.base << " + '" << c.reference << "'";
  }
}

}  // namespace
}  // namespace gleanary::scrapper
