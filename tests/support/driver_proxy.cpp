/*
 * Relays what the loopback server receives to the driver and hands the answer back; the count of
 * finds is worked out on demand from the server's own request log. A second server answers from
 * the fixture folder instead.
 */
#include "support/driver_proxy.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace gleanary::testing {
namespace {

bool is_document_find(const HttpRequest& request) {
  const std::string& t = request.target;
  const std::string tail = "/element";
  // /session/s/element counts; /session/s/elements has another ending, and
  // /session/s/element/e/element searches from an element, so its inner /element/ rules it out.
  return request.method == "POST" && t.size() > tail.size() &&
         t.compare(t.size() - tail.size(), tail.size(), tail) == 0 &&
         t.find("/element/") == std::string::npos;
}

HttpResponse serve_fixture_page(const HttpRequest& request) {
  const std::filesystem::path folder = std::filesystem::path(GLEANARY_FIXTURES_DIR) / "pages";
  // For /a.html?x=1 the '?' is at 7, so 6 characters from index 1 give a.html; without a query the
  // count is huge and substr stops at the end.
  const std::string name = request.target.substr(1, request.target.find('?') - 1);
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
    return {404, "text/plain", "not found"};
  }
  std::ifstream in(folder / name, std::ios::binary);
  if (!in) return {404, "text/plain", "not found"};
  std::ostringstream body;
  body << in.rdbuf();
  return {200, "text/html; charset=utf-8", body.str()};
}

}  // namespace

DriverProxy::DriverProxy(std::string driver_url)
    : driver_url_(std::move(driver_url)),
      server_([this](const HttpRequest& request) { return forward(request); }) {}

std::size_t DriverProxy::find_element_requests() const {
  std::size_t count = 0;
  for (const auto& request : server_.requests()) count += is_document_find(request) ? 1 : 0;
  return count;
}

HttpResponse DriverProxy::forward(const HttpRequest& request) {
  webdriver::HttpMethod method = webdriver::HttpMethod::kGet;
  if (request.method == "POST") method = webdriver::HttpMethod::kPost;
  if (request.method == "DELETE") method = webdriver::HttpMethod::kDelete;
  auto reply = connection_.send(method, driver_url_ + request.target, request.body,
                                std::chrono::minutes(3));
  // No reply becomes a 502 carrying the error text; a status the driver sent passes through as it
  // is.
  if (!reply) return {502, "text/plain", reply.error()};
  return {static_cast<int>(reply->status), "application/json; charset=utf-8", reply->body};
}

FixturePages::FixturePages() : server_(serve_fixture_page) {}

}  // namespace gleanary::testing
