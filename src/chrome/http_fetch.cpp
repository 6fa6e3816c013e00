#include "chrome/http_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>

namespace gleanary::chrome {
namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

std::optional<UrlParts> split_url(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts;
  char* text = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &text, 0) != CURLUE_OK) return std::nullopt;
  parts.scheme = text;
  curl_free(text);
  if (curl_url_get(handle.get(), CURLUPART_HOST, &text, 0) != CURLUE_OK) return std::nullopt;
  parts.host = text;
  curl_free(text);
  return parts;
}

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

struct Sink {
  std::string body;
  std::size_t max_bytes;
  bool too_large = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->body.size() + n > sink->max_bytes) {
    sink->too_large = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

}  // namespace

std::string refuse_url(const std::string& url) {
  auto parts = split_url(url);
  if (!parts) return fmt::format("invalid URL: {}", url);
  if (parts->scheme == "https") return "";
  if (parts->scheme == "http" && is_loopback_host(parts->host)) return "";
  if (parts->scheme == "http") return "plain http is allowed only for loopback addresses";
  return fmt::format("unsupported URL scheme: {}", parts->scheme);
}

FetchResult http_get(const std::string& url, const FetchLimits& limits) {
  FetchResult result;
  if (auto why = refuse_url(url); !why.empty()) {
    result.failure = FetchFailure{false, why};
    return result;
  }
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    result.failure = FetchFailure{false, "could not create an HTTP client"};
    return result;
  }
  Sink sink{{}, limits.max_bytes};
  char error_text[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "gleanary");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    std::string message = sink.too_large
                              ? fmt::format("response larger than {} bytes", limits.max_bytes)
                              : (error_text[0] ? error_text : curl_easy_strerror(rc));
    result.failure = FetchFailure{status != 0, message};
    return result;
  }
  if (status < 200 || status > 299) {
    result.failure = FetchFailure{false, fmt::format("HTTP status {}", status)};
    return result;
  }
  result.body = std::move(sink.body);
  return result;
}

}  // namespace gleanary::chrome
