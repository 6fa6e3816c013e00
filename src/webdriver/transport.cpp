/*
 * Sends HTTP requests through libcurl, either over one reusable connection or as a single GET on a
 * handle of its own. On the connection, `send` takes the lock, `configure` prepares the easy
 * handle, and `perform` drives it on the multi handle until the transfer ends or `abort` breaks
 * in. The write callback and `perform` share `response_`, which holds the body read so far and the
 * reason when reading stopped early.
 */
#include "webdriver/transport.h"

#include <curl/curl.h>

// The header spells the size out because it does not include curl. curl may write up to
// CURL_ERROR_SIZE bytes, so a smaller buffer would be overrun.
static_assert(CURL_ERROR_SIZE == 256, "error_buffer_ is sized for CURL_ERROR_SIZE");

#include <mutex>
#include <new>
#include <utility>

#include <fmt/format.h>

namespace gleanary::webdriver {
namespace {

// Both entry points call this before any other curl function. The first caller does the set-up
// while concurrent ones wait for it.
void ensure_curl_global() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning short of `count` makes curl end the transfer with a write error; nothing may be
// thrown through curl's frames.
size_t append_body(char* data, size_t size, size_t count, void* target) {
  auto& sink = *static_cast<ReplySink*>(target);
  const size_t bytes = size * count;
  // Checked before appending, so the body cannot grow past the limit: exactly 256 MiB still
  // passes, one byte more is refused.
  if (sink.body.size() + bytes > kReplyLimit) {
    sink.stop = ReplySink::Stop::kTooLarge;
    return 0;
  }
  try {
    sink.body.append(data, bytes);
  } catch (const std::bad_alloc&) {
    sink.stop = ReplySink::Stop::kNoMemory;
    return 0;
  }
  return bytes;
}

// Claims the bytes as taken. Without a write callback curl would print the body to standard
// output.
size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

// Failures that leave no server to ask again: refused, reset, or closed mid-answer. A time-out
// is not one of them: a busy server may still answer the next request.
bool means_server_gone(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return true;
    default:
      return false;
  }
}

}  // namespace

HttpConnection::HttpConnection() {
  ensure_curl_global();
  // Either handle may come back null. A constructor has no result to return, so `send` checks both
  // and reports it.
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  auto* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  headers = curl_slist_append(headers, "Accept: application/json");
  // Without this curl waits a second for "100 Continue" before sending larger bodies.
  headers = curl_slist_append(headers, "Expect:");
  headers_ = headers;
}

HttpConnection::~HttpConnection() {
  // `perform` has already taken the easy handle off the multi handle, so the two can be freed in
  // this order.
  if (easy_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(easy_));
  if (multi_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

void HttpConnection::abort() {
  // The flag must be set before the wake-up. In the other order the loop could wake, find the flag
  // still false and sleep again for up to a second. The lock is not taken, because the request to
  // be aborted holds it.
  aborted_.store(true);
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpConnection::resume() { aborted_.store(false); }

void HttpConnection::configure(HttpMethod method, const std::string& url,
                               const std::string& body, std::chrono::milliseconds limit) {
  auto* easy = static_cast<CURL*>(easy_);
  // The handle keeps its options between requests, so leftovers that could change this one are
  // reset along with the new settings.
  response_ = ReplySink{};
  // Emptied so that `perform` can tell a text curl wrote for this request from one left by an
  // earlier failure.
  error_buffer_[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(headers_));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response_);
  // curl reads a limit of 0 as no time-out at all.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");  // the driver is local; never use $http_proxy
  // Clears the verb a former DELETE left behind, which would otherwise go out with the next GET or
  // POST.
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
  switch (method) {
    case HttpMethod::kGet:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::kPost:
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // The size must come first: COPYPOSTFIELDS copies at once and, without it, would stop at the
      // first zero byte.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
      break;
    case HttpMethod::kDelete:
      // GET drops any POST state of an earlier request; then only the verb is replaced. `body` is
      // not sent.
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
  }
}

Result<HttpReply> HttpConnection::send(HttpMethod method, const std::string& url,
                                       const std::string& body, std::chrono::milliseconds limit,
                                       bool honour_abort, bool* unreachable) {
  // Held for the whole request, so time spent waiting here does not count towards `limit`. The
  // abort flag is read after it, so a request that queued behind an aborted one fails as well.
  std::lock_guard lock(mutex_);
  if (unreachable != nullptr) *unreachable = false;
  if (easy_ == nullptr || multi_ == nullptr) return make_error("Failed to initialise libcurl");
  if (honour_abort && aborted_.load()) return make_error(kAbortedText);
  configure(method, url, body, limit);
  return perform(honour_abort, unreachable);
}

// Driven through a multi handle so that `abort` can wake the wait at once, and so that the
// connection stays cached between requests of the session.
Result<HttpReply> HttpConnection::perform(bool honour_abort, bool* unreachable) {
  auto* easy = static_cast<CURL*>(easy_);
  auto* multi = static_cast<CURLM*>(multi_);
  curl_multi_add_handle(multi, easy);
  bool was_aborted = false;
  CURLcode outcome = CURLE_OK;
  bool done = false;
  // Each round moves the transfer on, looks for its end, then for an abort, and only then waits. A
  // transfer that ended is thus reported even if an abort came in the same round.
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      outcome = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        outcome = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (honour_abort && aborted_.load()) {
      was_aborted = true;
      break;
    }
    // Returns early on network activity or a wake-up. curl remembers a wake-up sent before the
    // poll starts, so an abort arriving just after the check above is not missed.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  if (was_aborted) return make_error(kAbortedText);
  // Tested before `outcome`, where a callback that stopped reading shows only as a general write
  // error.
  if (response_.stop != ReplySink::Stop::kNone) {
    const bool too_large = response_.stop == ReplySink::Stop::kTooLarge;
    response_ = ReplySink{};  // gives the memory back
    if (too_large) return make_error(fmt::format("WebDriver reply larger than {} MiB", kReplyLimit >> 20));
    return make_error("Not enough memory for the WebDriver reply");
  }
  if (outcome != CURLE_OK) {
    if (unreachable != nullptr) *unreachable = means_server_gone(outcome);
    return make_error(error_buffer_[0] != '\0' ? std::string(error_buffer_)
                                               : std::string(curl_easy_strerror(outcome)));
  }
  HttpReply reply;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = std::move(response_.body);
  response_ = ReplySink{};
  return reply;
}

// Shares nothing with an HttpConnection, so it neither waits for its lock nor ends on its `abort`.
// Any HTTP status is a success here: a 404 is returned as 404, and an error means the transfer
// itself failed.
Result<long> http_get_status(const std::string& url, std::chrono::milliseconds limit) {
  ensure_curl_global();
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return make_error("Failed to initialise libcurl");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard_body);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  CURLcode outcome = curl_easy_perform(easy);
  long status = 0;
  if (outcome == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  if (outcome != CURLE_OK) return make_error(curl_easy_strerror(outcome));
  return status;
}

}  // namespace gleanary::webdriver
