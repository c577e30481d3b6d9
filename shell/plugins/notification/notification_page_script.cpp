/*
 * Builds the notification plugin's page script as text: a JavaScript function expression that
 * installs a Notification class over the shell bridge, followed by a call to it with the starting
 * permission state. The script keeps its own copy of the permission. That copy is updated from the
 * answers of the notify, request_permission and permission_state calls and refreshed on focus and
 * visibility changes.
 */
#include "shell/plugins/notification/notification_page_script.h"

#include <nlohmann/json.hpp>

namespace corvane::shell {

// Each Notification sends one notify call carrying a random id and a callback handle. The family's
// "click" events reach the page as click events; "close" ends the notification with a close event,
// and "replaced" ends it silently, and both release the callback. close() asks the family to
// remove the delivered notification by id unless it has already ended. A failed notify also ends
// it, refreshes the permission and only then fires error, so an error handler reads the updated
// Notification.permission. Only a non-empty icon and tag and a true silent are sent.
// requestPermission falls back to a refresh when its call fails.
std::string notification_page_script(std::string_view permission_state) {
  // The page learns the family's state before its own scripts run: an answer to a call
  // would come only after them, and until then a page would read "default".
  static constexpr std::string_view kScript = R"JS((function (initialState) {
  "use strict";
  var shell = window.__CORVANE_SHELL__;
  if (!shell) return;
  var invoke = shell.invoke;

  // The family answers "granted", "denied" or "prompt"; pages know the last as "default".
  function webPermission(state) {
    return state === "granted" || state === "denied" ? state : "default";
  }
  var permission = webPermission(initialState);
  function refresh() {
    return invoke("plugin:notification|permission_state").then(function (state) {
      permission = webPermission(state);
      return permission;
    }, function () {
      return permission;
    });
  }

  // Numbers by which the family tells this page's notifications apart; random so that a
  // reloaded page does not take over the numbers of its predecessor's notifications.
  function freshId() {
    var word = new Uint32Array(1);
    crypto.getRandomValues(word);
    return word[0] & 0x7fffffff;
  }

  var EVENTS = ["click", "close", "show", "error"];
  var closers = new WeakMap();

  class Notification extends EventTarget {
    constructor(title, options) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required.");
      }
      super();
      var o = options == null ? {} : Object(options);
      var fields = {
        title: String(title),
        body: o.body === undefined ? "" : String(o.body),
        icon: o.icon === undefined ? "" : String(o.icon),
        tag: o.tag === undefined ? "" : String(o.tag),
        silent: o.silent === undefined || o.silent === null ? null : Boolean(o.silent),
        data: o.data === undefined ? null : o.data,
        dir: o.dir === undefined ? "auto" : String(o.dir),
        lang: o.lang === undefined ? "" : String(o.lang),
        requireInteraction: Boolean(o.requireInteraction)
      };
      var self = this;
      Object.keys(fields).forEach(function (key) {
        Object.defineProperty(self, key, { value: fields[key], enumerable: true });
      });
      EVENTS.forEach(function (type) {
        var handler = null;
        Object.defineProperty(self, "on" + type, {
          get: function () { return handler; },
          set: function (fn) { handler = typeof fn === "function" ? fn : null; },
          enumerable: true
        });
        self.addEventListener(type, function (event) {
          if (handler) handler.call(self, event);
        });
      });

      var id = freshId();
      var closed = false;
      var callback = shell.callback(function (event) {
        if (!event || closed) return;
        if (event.type === "click") {
          self.dispatchEvent(new Event("click", { cancelable: true }));
        } else if (event.type === "close" || event.type === "replaced") {
          closed = true;
          shell.forget(callback);
          if (event.type === "close") self.dispatchEvent(new Event("close"));
        }
      });
      closers.set(this, function () {
        if (closed) return;
        invoke("plugin:notification|remove_delivered", { notifications: [id] })
          .catch(function () {});
      });

      var request = { title: fields.title, body: fields.body, id: id, handler: callback };
      if (fields.icon) request.icon = fields.icon;
      if (fields.tag) request.tag = fields.tag;
      if (fields.silent) request.silent = true;
      invoke("plugin:notification|notify", request).then(function () {
        permission = "granted";
        self.dispatchEvent(new Event("show"));
      }, function () {
        closed = true;
        shell.forget(callback);
        refresh().then(function () {
          self.dispatchEvent(new Event("error"));
        });
      });
    }

    close() {
      var closer = closers.get(this);
      if (closer) closer();
    }

    static get permission() {
      return permission;
    }

    static requestPermission(callback) {
      var answer = invoke("plugin:notification|request_permission").then(function (state) {
        permission = webPermission(state);
        return permission;
      }, function () {
        return refresh();
      });
      if (typeof callback === "function") {
        answer.then(function (state) { callback(state); });
      }
      return answer;
    }

    static get maxActions() {
      return 0;
    }
  }

  Object.defineProperty(window, "Notification", {
    value: Notification, writable: true, configurable: true
  });
  refresh();
  // The notification service can come and go while the page lives.
  window.addEventListener("focus", refresh);
  document.addEventListener("visibilitychange", refresh);
})
)JS";
  // dump() writes the state as a quoted, escaped JSON string, so "prompt" ends the text with
  // ("prompt"); and the state reaches the function as one string argument, which webPermission
  // maps to "granted", "denied" or "default".
  return std::string(kScript) + "(" + nlohmann::json(std::string(permission_state)).dump() + ");\n";
}

}  // namespace corvane::shell
