/*
 * Builds the JavaScript that gives the page its side of the native channel. A call to invoke turns
 * command, arguments and key into one JSON message, posts it, and settles its promise from the
 * reply text. Callbacks stay in the page under random 32-bit ids, so native code refers to a
 * function by number. The listen function sends such an id with its request and gets an event id
 * back; native code later passes both to deliverEvent, which looks the callback up and runs it.
 */
#include "shell/bridge/bridge_script.h"

#include "json/value.h"

namespace gleanary::shell {

// A second run in the same page returns at once, so the callbacks already registered survive.
// After unregisterListener an event already on its way is swallowed: deliverEvent sees the id in
// removedListeners and deletes the callback instead of calling it.
std::string bridge_script(std::string_view frame_key) {
  // The reply to every message is a JSON text {"value": ...} or {"error": "..."}, so a
  // failure rejects with the plain native text rather than an Error object. Bytes come as
  // {"bytes": "<Base64>"} and reach the caller as the array of numbers every answer's bytes
  // are.
  static constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (window.__GLEANARY_INTERNALS__) return;
  const channel = window.webkit.messageHandlers.gleanary;
  const key = __FRAME_KEY__;
  const callbacks = new Map();

  function transformCallback(callback, once = false) {
    let id;
    do {
      id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    } while (callbacks.has(id));
    callbacks.set(id, function (payload) {
      if (once) callbacks.delete(id);
      if (callback) return callback(payload);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, payload) {
    const callback = callbacks.get(id);
    if (callback) callback(payload);
  }

  // Through a typed array: slicing it into an array is several times faster than pushing
  // each number.
  function byteArray(base64) {
    const binary = atob(base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return Array.prototype.slice.call(bytes);
  }

  function invoke(cmd, args = {}, options) {
    let message;
    try {
      message = JSON.stringify({ cmd: cmd, args: args === undefined ? {} : args, key: key });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage(message).then(function (text) {
      const reply = JSON.parse(text);
      if (Object.prototype.hasOwnProperty.call(reply, "error")) throw reply.error;
      if (Object.prototype.hasOwnProperty.call(reply, "bytes")) return byteArray(reply.bytes);
      return reply.value;
    });
  }

  const removedListeners = new Set();

  function unregisterListener(event, eventId) {
    removedListeners.add(eventId);
  }

  function deliverEvent(event, eventId, handlerId, payload) {
    if (removedListeners.has(eventId)) {
      callbacks.delete(handlerId);
      return;
    }
    runCallback(handlerId, { event: event, id: eventId, payload: payload });
  }

  // Subscriptions as the page uses them: listen resolves to a function that ends the
  // subscription, first locally (no payload reaches the handler after that), then natively.
  function unlisten(event, eventId) {
    unregisterListener(event, eventId);
    return invoke("plugin:event|unlisten", { event: event, eventId: eventId }).then(function () {});
  }

  function listen(event, handler) {
    return invoke("plugin:event|listen", {
      event: event,
      target: { kind: "Any" },
      handler: transformCallback(handler, false),
    }).then(function (eventId) {
      return function () {
        return unlisten(event, eventId);
      };
    });
  }

  Object.defineProperty(window, "__GLEANARY_INTERNALS__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback }),
  });
  Object.defineProperty(window, "__GLEANARY_EVENT_PLUGIN_INTERNALS__", {
    value: Object.freeze({ unregisterListener, deliverEvent, listen, unlisten }),
  });
})();
)JS";
  // Must match the text in the script letter for letter: if the two differed, find would give npos
  // and replace would throw std::out_of_range.
  constexpr std::string_view kPlaceholder = "__FRAME_KEY__";
  std::string script(kScript);
  // The dump brings its own quotes and escapes, which is why the placeholder stands unquoted in
  // the script. A key of ab-1 yields const key = "ab-1"; there.
  script.replace(script.find(kPlaceholder), kPlaceholder.size(),
                 json::Value(std::string(frame_key)).dump());
  return script;
}

}  // namespace gleanary::shell
