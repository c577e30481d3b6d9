/*
 * Builds the script each page gets by filling the handler name and the key into a fixed JavaScript
 * template. The script captures built-ins at start and posts each call as JSON text that carries
 * the key. It turns the reply into a value, an array of byte numbers or a rejection, and fetches
 * large byte answers part by part. It keeps a numbered table of callbacks that the native side
 * reaches through deliver. It exposes its functions as a frozen, non-configurable window property
 * and returns early when that property already exists.
 */
#include "shell/bridge/bridge_script.h"

namespace corvane::shell {

namespace {

// The key lives only in this closure. Everything the script uses is taken before any
// script of the page runs, and the key only ever sits in text built from primitives and
// handed straight to the message handler: nothing a page replaces or defines later
// (JSON.stringify, toJSON, setters on Object.prototype, Array or Promise methods) is
// called with anything that holds it. The script goes into the top frame only, so a
// frame's own message handler never has the key and its messages are refused.
constexpr std::string_view kTemplate = R"JS((function () {
  "use strict";
  if (window.__CORVANE_SHELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers["@HANDLER@"];
  if (!channel) return;
  var key = "@KEY@";
  var apply = Reflect.apply;
  var postMessage = channel.postMessage;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseCtor = Promise;
  var then = Promise.prototype.then;
  var Bytes = Uint8Array;
  var isView = ArrayBuffer.isView;
  var bufferLength = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, "byteLength").get;
  var viewLength = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Bytes.prototype), "length").get;
  var subarray = Bytes.prototype.subarray;
  var fromCharCode = String.fromCharCode;
  var toBase64Text = window.btoa;
  var StringCtor = String;
  var create = Object.create;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;

  // An object without a prototype from [name, value, name, value...]: nothing inherited
  // (toJSON, setters) takes part in building or sending it.
  function record(fields) {
    var object = create(null);
    for (var i = 0; i < fields.length; i += 2) object[fields[i]] = fields[i + 1];
    return object;
  }

  function isBuffer(value) {
    try {
      apply(bufferLength, value, []);
      return true;
    } catch (e) {
      return false;
    }
  }
  var fromBase64 = window.atob;
  var charCodeAt = StringCtor.prototype.charCodeAt;

  function toBase64(bytes) {
    var text = "";
    var length = apply(viewLength, bytes, []);
    for (var i = 0; i < length; i += 0x8000) {
      text += apply(fromCharCode, null, apply(subarray, bytes, [i, i + 0x8000]));
    }
    return apply(toBase64Text, window, [text]);
  }

  function rejected(reason) {
    return new PromiseCtor(function (resolve, reject) { reject(reason); });
  }

  // {"key":..., "cmd":..., then "args" or "bytes"}: the arguments are the page's own and
  // are written on their own, so whatever they run while being written sees no key.
  function messageText(name, args) {
    var body = "";
    if (isBuffer(args)) {
      body = ',"bytes":' + stringify(toBase64(new Bytes(args)));
    } else if (apply(isView, null, [args])) {
      body = ',"bytes":' + stringify(toBase64(new Bytes(args.buffer, args.byteOffset, args.byteLength)));
    } else if (args !== undefined && args !== null) {
      var json = stringify(args);
      if (typeof json === "string") body = ',"args":' + json;
    }
    return '{"key":"' + key + '","cmd":' + stringify(StringCtor(name)) + body + "}";
  }

  function invoke(name, args) {
    var text;
    try {
      text = messageText(name, args);
    } catch (e) {
      return rejected(StringCtor(e && e.message || e));
    }
    return after(apply(postMessage, channel, [text]), function (reply) {
      var answer = parse(reply);
      // A value of bytes travels as base64 and is answered as the numbers it stands for.
      if (answer.ok && typeof answer.bytes === "string") return appendBytes([], answer.bytes);
      if (answer.ok && typeof answer.parts === "number") return readParts(answer.parts, []);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  // The promise of what `step` makes of the posted message's reply, through the built-ins
  // taken at the start (a page may have replaced Promise.prototype.then since).
  function after(posted, step) {
    return new PromiseCtor(function (resolve, reject) {
      apply(then, posted, [function (reply) {
        try {
          resolve(step(reply));
        } catch (e) {
          reject(e);
        }
      }, reject]);
    });
  }

  function appendBytes(array, base64) {
    var text = apply(fromBase64, window, [base64]);
    var at = array.length;
    for (var i = 0; i < text.length; i++) array[at + i] = apply(charCodeAt, text, [i]);
    return array;
  }

  // A large value of bytes waits in the host and is read part after part.
  function readParts(id, array) {
    var text = '{"key":"' + key + '","part":' + stringify(id) + "}";
    return after(apply(postMessage, channel, [text]), function (reply) {
      var answer = parse(reply);
      if (!answer.ok) throw answer.error;
      appendBytes(array, answer.bytes);
      return answer.more ? readParts(id, array) : array;
    });
  }

  // Functions the native side calls back (event listeners, progress reports) by number.
  var callbacks = create(null);
  var nextCallback = 1;
  function callback(fn, once) {
    var id = nextCallback++;
    callbacks[id] = record(["fn", fn, "once", !!once]);
    return id;
  }
  function forget(id) {
    delete callbacks[id];
  }
  function deliver(id, payload) {
    var entry = callbacks[id];
    if (!entry) return;
    if (entry.once) delete callbacks[id];
    apply(entry.fn, undefined, [payload]);
  }

  // Events between windows: listen gives a function that stops listening.
  function listen(event, handler) {
    var id = callback(handler);
    return apply(then, invoke("plugin:event|listen", record(["event", event, "handler", id])), [
      function (eventId) {
        return function () {
          forget(id);
          return invoke("plugin:event|unlisten", record(["event", event, "eventId", eventId]));
        };
      },
      function (e) {
        forget(id);
        throw e;
      }
    ]);
  }
  function emit(event, payload) {
    return invoke("plugin:event|emit",
                  record(["event", event, "payload", payload === undefined ? null : payload]));
  }
  function emitTo(target, event, payload) {
    return invoke("plugin:event|emit_to", record(["target", target, "event", event,
                  "payload", payload === undefined ? null : payload]));
  }

  defineProperty(window, "__CORVANE_SHELL__", {
    value: freeze(record([
      "invoke", invoke, "callback", callback, "forget", forget, "deliver", deliver,
      "listen", listen, "emit", emit, "emitTo", emitTo
    ])),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
)JS";

// Replaces every occurrence of token with value, from left to right.
void replace_all(std::string& text, std::string_view token, std::string_view value) {
  // The next search starts after the inserted value, so a value that contains the token is not
  // expanded again and the loop ends. With "@KEY@" at offset 100 and a 20-character key, the
  // search resumes at 120.
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

}  // namespace

// Precondition: the key goes unescaped between double quotes in a JavaScript string literal, so it
// must be text such as make_bridge_key's Z85 output.
std::string bridge_script(std::string_view key) {
  std::string script(kTemplate);
  // The handler name is filled in before the key. The key's Z85 alphabet includes '@', so filling
  // it in afterwards means it is never scanned for the handler placeholder.
  replace_all(script, "@HANDLER@", kBridgeHandlerName);
  replace_all(script, "@KEY@", key);  // Z85 has no quote or backslash
  return script;
}

}  // namespace corvane::shell
