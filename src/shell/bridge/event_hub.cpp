/*
 * Keeps the list of page listeners and turns each native event into one script call per matching
 * listener. Registration and removal change the list under the mutex from whichever thread calls
 * them. An emitted event is passed to the main thread first and matched against the list there, so
 * a listener removed in between gets nothing.
 */
#include "shell/bridge/event_hub.h"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "json/value.h"
#include "shell/base/main_thread.h"

namespace gleanary::shell {

std::uint64_t EventHub::listen(WebKitWebView* view, const std::string& event,
                               std::uint32_t handler_id) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  listeners_.push_back(Listener{view, event, id, handler_id});
  return id;
}

void EventHub::unlisten(const std::string& event, std::uint64_t event_id) {
  std::lock_guard lock(mutex_);
  // Both must match: an id paired with another event's name removes nothing.
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.event == event && l.event_id == event_id;
  });
}

void EventHub::forget_view(WebKitWebView* view) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.view == view; });
}

void EventHub::emit(const std::string& name, const std::string& payload_json) {
  // Name and payload are captured by value because the task may outlive this call; the hub is
  // captured by pointer and must outlive the task.
  run_on_main([this, name, payload_json] { deliver(name, payload_json); });
}

// For name saved, event id 3, handler 7 and payload null the call ends in
// deliverEvent("saved",3,7,null);
std::string EventHub::delivery_script(const std::string& name, std::uint64_t event_id,
                                      std::uint32_t handler_id,
                                      const std::string& payload_json) {
  // JSON text is a valid script expression, so the payload goes in as it is.
  return "window.__GLEANARY_EVENT_PLUGIN_INTERNALS__.deliverEvent(" +
         json::Value(name).dump(-1, ' ', true) + "," + std::to_string(event_id) + "," +
         std::to_string(handler_id) + "," + payload_json + ");";
}

void EventHub::deliver(const std::string& name, const std::string& payload_json) {
  // Copied under the lock and run after it, so the mutex is not held during calls into WebKit.
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mutex_);
    for (const Listener& l : listeners_) {
      if (l.event == name) targets.push_back(l);
    }
  }
  for (const Listener& l : targets) {
    const std::string script = delivery_script(name, l.event_id, l.handler_id, payload_json);
    webkit_web_view_evaluate_javascript(l.view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

}  // namespace gleanary::shell
