#include "shell/plugins/dialog/dialog_page_script.h"

namespace corvane::shell {

std::string_view dialog_page_script() {
  // Runs at document start, before any page script, so the page never holds the engine's
  // own alert and confirm: those would block the page on a dialog of the engine's making.
  static constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  var shell = window.__CORVANE_SHELL__;
  if (!shell) return;
  var invoke = shell.invoke;
  function text(args) {
    return args.length === 0 ? "" : String(args[0]);
  }
  function alert(message) {
    invoke("plugin:dialog|message", { message: text(arguments), kind: "info" })
      .catch(function () {});
  }
  // Always true or false: a confirmation that could not be asked was not given.
  function confirm(message) {
    return invoke("plugin:dialog|confirm", { message: text(arguments) }).then(function (answer) {
      return answer === true;
    }, function () {
      return false;
    });
  }
  Object.defineProperty(window, "alert", { value: alert, writable: true, configurable: true });
  Object.defineProperty(window, "confirm", { value: confirm, writable: true, configurable: true });
})();
)JS";
  return kScript;
}

}  // namespace corvane::shell
