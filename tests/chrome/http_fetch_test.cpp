/*
 * Checks which URLs may be fetched by running a table of addresses through refuse_url: https
 * passes, and plain http passes only for localhost, 127.x.x.x and the IPv6 loopback address.
 */
#include <string>

#include <gtest/gtest.h>

#include "chrome/http_fetch.h"

namespace {

using gleanary::chrome::refuse_url;

TEST(PlainHttp, OnlyLoopbackAddressesAndTheNameLocalhostMayUseIt) {
  const std::string refused = "plain http is allowed only for loopback addresses";
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:9/x.json", true},
      {"http://127.255.255.254/x.json", true},
      {"http://[::1]:9/x.json", true},
      {"http://[0:0:0:0:0:0:0:1]/x.json", true},
      {"http://localhost:9/x.json", true},
      // Names are never looked up to decide, however much they look like an address.
      {"http://127.0.0.1.nip.io:9/x.json", false},
      {"http://127.evil.example/x.json", false},
      {"http://localhost.example/x.json", false},
      {"http://my-localhost/x.json", false},
      {"http://128.0.0.1/x.json", false},
      {"http://126.255.255.255/x.json", false},
      {"http://10.0.0.1/x.json", false},
      {"http://[::2]/x.json", false},
      {"http://[::ffff:127.0.0.1]/x.json", false},
      {"http://[fe80::1]/x.json", false},
      {"https://example.com/x.json", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refuse_url(c.url), c.allowed ? "" : refused) << c.url;
  }
}

}  // namespace
