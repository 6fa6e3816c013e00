#pragma once
// A loopback HTTP server that passes every WebDriver request on to a real driver and keeps a
// record of them, so tests can count the requests a command sends.
#include <cstddef>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "webdriver/transport.h"

namespace gleanary::testing {

class DriverProxy {
 public:
  explicit DriverProxy(std::string driver_url);
  DriverProxy(const DriverProxy&) = delete;
  DriverProxy& operator=(const DriverProxy&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<HttpRequest> requests() const { return server_.requests(); }
  // Find Element requests on the whole document (not from an element).
  std::size_t find_element_requests() const;

 private:
  HttpResponse forward(const HttpRequest& request);

  std::string driver_url_;
  webdriver::HttpConnection connection_;
  LoopbackServer server_;  // last: stops before the connection goes
};

// Serves the files of tests/fixtures/pages by name on 127.0.0.1.
class FixturePages {
 public:
  FixturePages();
  std::string url(const std::string& page) const { return server_.url("/" + page); }
  std::uint16_t port() const { return server_.port(); }

 private:
  LoopbackServer server_;
};

}  // namespace gleanary::testing
