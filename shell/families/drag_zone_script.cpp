/*
 * Supplies the drag-zone page script as a view of a string literal with static storage. Callers
 * may therefore keep the returned view for as long as the program runs.
 */
#include "shell/families/drag_zone_script.h"

namespace corvane::shell {

std::string_view drag_zone_script() {
  // The listener runs in the capture phase, so it sees a press before the page's own handlers do.
  // event.detail is the click count: a first press starts dragging, a second toggles maximise, and
  // a third does nothing. Zones whose attribute is "false" are skipped. Failures from invoke are
  // swallowed.
  static constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  var ATTRIBUTE = "data-corvane-drag-region";
  var INTERACTIVE = "a, button, input, select, textarea, label, [contenteditable], [role=button]";
  function zoneOf(target) {
    if (!(target instanceof Element)) return null;
    if (target.closest(INTERACTIVE)) return null;
    var zone = target.closest("[" + ATTRIBUTE + "]");
    return zone && zone.getAttribute(ATTRIBUTE) !== "false" ? zone : null;
  }
  function call(operation) {
    var shell = window.__CORVANE_SHELL__;
    if (shell) shell.invoke("plugin:window|" + operation).catch(function () {});
  }
  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || !zoneOf(event.target)) return;
    if (event.detail === 2) {
      event.preventDefault();
      call("drag_zone_toggle_maximize");
    } else if (event.detail === 1) {
      event.preventDefault();
      call("start_dragging");
    }
  }, true);
})();
)JS";
  return kScript;
}

}  // namespace corvane::shell
