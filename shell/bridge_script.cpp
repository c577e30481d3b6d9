/*
 * Builds the script given to pages. It finds the message handler named by kBridgeHandlerName and
 * installs a frozen, non-configurable window.__CORVANE_SHELL__. Its invoke posts a JSON message
 * holding the key and command, sending an ArrayBuffer or typed view as base64 "bytes" and other
 * non-null arguments as "args". It resolves with the reply's value or throws its error, and a
 * second run finds the global and does nothing.
 */
#include "shell/bridge_script.h"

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
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  Object.defineProperty(window, "__CORVANE_SHELL__", {
    value: Object.freeze({ invoke: invoke }),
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
  // A token may occur several times in the template; every occurrence is replaced.
  replace_all(script, "@HANDLER@", kBridgeHandlerName);
  replace_all(script, "@KEY@", key);  // Z85 has no quote or backslash
  return script;
}

}  // namespace corvane::shell
