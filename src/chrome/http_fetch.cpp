/*
 * Runs one GET on the calling thread through libcurl's easy interface. The address is judged
 * before a handle is made; during the transfer on_data passes each piece to the caller's sink and
 * notes in the shared Transfer why it stopped. Those notes are read before libcurl's own result
 * code, which would only say that a write failed. http_get takes the same path with a string as
 * the sink.
 */
#include "chrome/http_fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>

namespace gleanary::chrome {
namespace {

// call_once makes concurrent first callers wait until the global set-up has finished, so no thread
// goes on to make a handle while it is still running.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

// libcurl's own parser is used so that the check sees the same host as the transfer. With flags 0
// no scheme is guessed: "example.com/x" gives nullopt. An IPv6 host comes back with its brackets,
// as "[::1]".
std::optional<UrlParts> split_url(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts;
  char* text = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &text, 0) != CURLUE_OK) return std::nullopt;
  parts.scheme = text;
  // libcurl allocates the text for each curl_url_get, so it is copied and then given back with
  // curl_free before the pointer is used again.
  curl_free(text);
  if (curl_url_get(handle.get(), CURLUPART_HOST, &text, 0) != CURLUE_OK) return std::nullopt;
  parts.host = text;
  curl_free(text);
  return parts;
}

// Decided on the text alone, before any name lookup: an address literal in 127.0.0.0/8, the
// IPv6 loopback address, or the name "localhost" itself (which libcurl never asks DNS for).
bool is_loopback_host(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // inet_pton does not accept the brackets, so they are cut off below. The size test comes first
  // because front() needs a character, and because a lone "[" would make size() - 2 wrap around.
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return false;
  in6_addr v6{};
  const std::string literal = host.substr(1, host.size() - 2);
  return inet_pton(AF_INET6, literal.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// One transfer's progress, shared with the write callback.
struct Transfer {
  Transfer(CURL* h, BodySink& s, std::size_t max) : handle(h), sink(s), max_bytes(max) {}
  CURL* handle;
  BodySink& sink;
  std::size_t max_bytes;
  std::size_t received = 0;
  bool opened = false;
  bool too_large = false;
  long refused_status = 0;
  std::optional<std::string> sink_error;
};

bool open_sink(Transfer& t) {
  // Set before the call, so it records that opening was tried, not that it worked; a failure is
  // told by sink_error.
  t.opened = true;
  auto opened = t.sink.open();
  if (!opened) t.sink_error = opened.error();
  return opened.ok();
}

// Returning less than was given makes libcurl end the transfer.
size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!t->opened) {
    // An error page must never reach the sink, however it is framed.
    long status = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
      t->refused_status = status;
      return 0;
    }
    if (!open_sink(*t)) return 0;
  }
  // Bodies without an announced length (close-delimited, chunked) are bounded here.
  if (n > t->max_bytes - t->received) {
    t->too_large = true;
    return 0;
  }
  if (auto written = t->sink.write(std::string_view(data, n)); !written) {
    t->sink_error = written.error();
    return 0;
  }
  // Counted only once the sink has taken the piece, so received stays at or below max_bytes and
  // the subtraction in the size test cannot wrap. With a limit of 100 and 90 received, a piece of
  // 10 passes and one of 11 is refused whole.
  t->received += n;
  return n;
}

class StringSink : public BodySink {
 public:
  Status open() override { return {}; }
  Status write(std::string_view bytes) override {
    body.append(bytes);
    return {};
  }
  std::string body;
};

}  // namespace

std::string refuse_url(const std::string& url) {
  auto parts = split_url(url);
  if (!parts) return fmt::format("invalid URL: {}", url);
  if (parts->scheme == "https") return "";
  if (parts->scheme == "http" && is_loopback_host(parts->host)) return "";
  if (parts->scheme == "http") return "plain http is allowed only for loopback addresses";
  return fmt::format("unsupported URL scheme: {}", parts->scheme);
}

std::optional<FetchFailure> http_get_into(const std::string& url, const FetchLimits& limits,
                                          BodySink& sink) {
  using Stage = FetchFailure::Stage;
  if (auto why = refuse_url(url); !why.empty()) return FetchFailure{Stage::kRequest, why};
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return FetchFailure{Stage::kRequest, "could not create an HTTP client"};
  CURL* h = curl.get();
  // libcurl keeps bare pointers to this object and to error_text, so both must stay in this frame
  // until the transfer is over.
  Transfer transfer{h, sink, limits.max_bytes};
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // refuse_url sees only the first address; this line holds every redirect to https, even when the
  // first address was plain http on loopback.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  // Refuses an announced Content-Length over the limit before any of the body is read.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "gleanary");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // When on_data returns 0, rc is a plain write error, so the reasons it noted have to be looked
  // at before rc.
  if (transfer.refused_status != 0) {
    return FetchFailure{Stage::kRequest, fmt::format("HTTP status {}", transfer.refused_status)};
  }
  if (transfer.sink_error) return FetchFailure{Stage::kSink, *transfer.sink_error};
  if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    return FetchFailure{Stage::kBody, fmt::format("response larger than {} bytes", limits.max_bytes)};
  }
  if (rc != CURLE_OK) {
    // A nonzero status means that a response had begun: a time-out in the middle of a 200 answer
    // is kBody, a refused connection kRequest. The buffer was zeroed above, so an empty one falls
    // back to libcurl's general text.
    return FetchFailure{status != 0 ? Stage::kBody : Stage::kRequest,
                        error_text[0] ? error_text : curl_easy_strerror(rc)};
  }
  // on_data is not called for an answer without a body, so both of its first steps are made up for
  // here: an empty 404 is refused, and an empty 200 still opens the sink.
  if (!is_success(status)) return FetchFailure{Stage::kRequest, fmt::format("HTTP status {}", status)};
  if (!transfer.opened && !open_sink(transfer)) return FetchFailure{Stage::kSink, *transfer.sink_error};
  return std::nullopt;
}

// A body cut off halfway stays in the local sink and is dropped; result.body is filled only on
// success.
FetchResult http_get(const std::string& url, const FetchLimits& limits) {
  StringSink sink;
  FetchResult result;
  result.failure = http_get_into(url, limits, sink);
  if (!result.failure) result.body = std::move(sink.body);
  return result;
}

}  // namespace gleanary::chrome
