#pragma once
// Native events to the page: the page's listeners by event name, and delivery through the
// main loop from any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace gleanary::shell {

class EventHub {
 public:
  // Registers the page callback `handler_id` of `view` for `event`; returns the event id.
  std::uint64_t listen(WebKitWebView* view, const std::string& event, std::uint32_t handler_id);
  void unlisten(const std::string& event, std::uint64_t event_id);
  // Forgets every listener of a view that is going away.
  void forget_view(WebKitWebView* view);
  // Sends `payload_json` (compact JSON) to every listener of `name`; any thread.
  void emit(const std::string& name, const std::string& payload_json);

  // The script that hands one event to one page callback.
  static std::string delivery_script(const std::string& name, std::uint64_t event_id,
                                     std::uint32_t handler_id, const std::string& payload_json);

 private:
  struct Listener {
    WebKitWebView* view;
    std::string event;
    std::uint64_t event_id;
    std::uint32_t handler_id;
  };
  void deliver(const std::string& name, const std::string& payload_json);

  std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace gleanary::shell
