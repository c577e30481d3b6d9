// A window of the churn: tells the main page it has loaded, through the shell's events when
// the application serves it, through a script message in the bare program.
const n = Number(new URLSearchParams(location.search).get("n"));
const handlers = window.webkit && window.webkit.messageHandlers;
if (window.__CORVANE_SHELL__) {
  window.__CORVANE_SHELL__.emit("churn-ready", { n });
} else if (handlers && handlers.ready) {
  handlers.ready.postMessage(String(n));
}
