#pragma once
// One keep-alive HTTP connection to a WebDriver server. Requests on it are serialised by
// its own lock, each is bounded by a time limit, and any of them can be aborted from
// another thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/result.h"

namespace gleanary::webdriver {

enum class HttpMethod { kGet, kPost, kDelete };

struct HttpReply {
  long status = 0;
  std::string body;
};

// A reply beyond this is no answer a command could use (a full-page screenshot is tens of
// MiB); reading it would only exhaust memory. Refused as "WebDriver reply larger than 256 MiB".
inline constexpr std::size_t kReplyLimit = std::size_t{256} << 20;

// What the connection collects of one reply, and why it stopped reading early.
struct ReplySink {
  enum class Stop { kNone, kTooLarge, kNoMemory };
  std::string body;
  Stop stop = Stop::kNone;
};

// The error text of a request that `abort` cut short.
inline constexpr const char* kAbortedText = "WebDriver request aborted";

class HttpConnection {
 public:
  HttpConnection();
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Sends one request and waits for the whole answer. `body` is sent as JSON for POST.
  // Fails with the transport's text, or kAbortedText when aborted. `honour_abort` false lets
  // a request through while the connection is aborted (ending a session must still work).
  // `unreachable`, when given, tells whether a failure means the server is gone: the
  // connection was refused, or dropped before a whole answer came.
  Result<HttpReply> send(HttpMethod method, const std::string& url, const std::string& body,
                         std::chrono::milliseconds limit, bool honour_abort = true,
                         bool* unreachable = nullptr);

  // Cuts short the request in flight and fails every later one until `resume`.
  void abort();
  void resume();
  bool aborted() const { return aborted_.load(); }

 private:
  void configure(HttpMethod method, const std::string& url, const std::string& body,
                 std::chrono::milliseconds limit);
  Result<HttpReply> perform(bool honour_abort, bool* unreachable);

  std::mutex mutex_;  // one request at a time on the handle
  void* easy_ = nullptr;
  void* multi_ = nullptr;
  void* headers_ = nullptr;  // curl_slist*
  ReplySink response_;
  char error_buffer_[256] = {};  // CURL_ERROR_SIZE: curl's detailed text of a failure
  std::atomic<bool> aborted_{false};
};

// One GET; the status code of the answer, or the transport's error text. The body is
// discarded. Environment proxies are ignored: the targets are always local.
Result<long> http_get_status(const std::string& url, std::chrono::milliseconds limit);

}  // namespace gleanary::webdriver
