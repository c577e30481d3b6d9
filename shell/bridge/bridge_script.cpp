#include "shell/bridge/bridge_script.h"

namespace corvane::shell {

namespace {

// The key lives only in this closure; page code can neither read it nor replace the
// handler object the closure captured before any page script ran.
constexpr std::string_view kTemplate = R"JS((function () {
  "use strict";
  if (window.__CORVANE_SHELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers["@HANDLER@"];
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var key = "@KEY@";
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var fromBase64 = window.atob.bind(window);

  function toBase64(bytes) {
    var chunks = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      chunks.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(chunks.join(""));
  }

  function invoke(name, args) {
    var message = { key: key, cmd: name };
    if (args instanceof ArrayBuffer) {
      message.bytes = toBase64(new Uint8Array(args));
    } else if (ArrayBuffer.isView(args)) {
      message.bytes = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    } else if (args !== undefined && args !== null) {
      message.args = args;
    }
    var text;
    try {
      text = stringify(message);
    } catch (e) {
      return Promise.reject(String(e && e.message || e));
    }
    return post(text).then(function (reply) {
      var answer = parse(reply);
      // A value of bytes travels as base64 and is answered as the numbers it stands for.
      if (answer.ok && typeof answer.bytes === "string") return appendBytes([], answer.bytes);
      if (answer.ok && typeof answer.parts === "number") return readParts(answer.parts, []);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  function appendBytes(array, base64) {
    var text = fromBase64(base64);
    var at = array.length;
    for (var i = 0; i < text.length; i++) array[at + i] = text.charCodeAt(i);
    return array;
  }

  // A large value of bytes waits in the host and is read part after part.
  function readParts(id, array) {
    return post(stringify({ key: key, part: id })).then(function (reply) {
      var answer = parse(reply);
      if (!answer.ok) throw answer.error;
      appendBytes(array, answer.bytes);
      return answer.more ? readParts(id, array) : array;
    });
  }

  // Functions the native side calls back (event listeners, progress reports) by number.
  var callbacks = new Map();
  var nextCallback = 1;
  function callback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function forget(id) {
    callbacks.delete(id);
  }
  function deliver(id, payload) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(payload);
  }

  // Events between windows: listen gives a function that stops listening.
  function listen(event, handler) {
    var id = callback(handler);
    return invoke("plugin:event|listen", { event: event, handler: id }).then(function (eventId) {
      return function () {
        forget(id);
        return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
      };
    }, function (e) {
      forget(id);
      throw e;
    });
  }
  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: event, payload: payload === undefined ? null : payload });
  }
  function emitTo(target, event, payload) {
    return invoke("plugin:event|emit_to", {
      target: target, event: event, payload: payload === undefined ? null : payload
    });
  }

  Object.defineProperty(window, "__CORVANE_SHELL__", {
    value: Object.freeze({
      invoke: invoke, callback: callback, forget: forget, deliver: deliver,
      listen: listen, emit: emit, emitTo: emitTo
    }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
)JS";

void replace_all(std::string& text, std::string_view token, std::string_view value) {
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

}  // namespace

std::string bridge_script(std::string_view key) {
  std::string script(kTemplate);
  replace_all(script, "@HANDLER@", kBridgeHandlerName);
  replace_all(script, "@KEY@", key);  // Z85 has no quote or backslash
  return script;
}

}  // namespace corvane::shell
