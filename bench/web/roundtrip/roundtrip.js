// Page-to-native-to-page round trips, one after the other, for a fixed time: the same loop
// drives the application's bridge (index.html, through the driver hook "roundtrip") and a
// bare WebKitGTK echo (echo.html, which reports to the program that serves it).
async function measure(call, seconds) {
  for (let i = 0; i < 500; i++) await call(); // warm-up
  let calls = 0;
  const start = performance.now();
  const end = start + seconds * 1000;
  while (performance.now() < end) {
    for (let i = 0; i < 100; i++) await call();
    calls += 100;
  }
  return calls / ((performance.now() - start) / 1000);
}

const handlers = window.webkit && window.webkit.messageHandlers;
if (window.__CORVANE_SHELL__) {
  const shell = window.__CORVANE_SHELL__;
  // A name nobody takes is answered "not found" by the command handler: the bridge alone.
  const call = (name) => () => shell.invoke(name).catch(() => null);
  window.driverHooks = {
    roundtrip: (args) => measure(call(args.name), args.seconds),
  };
} else if (handlers && handlers.echo && handlers.done) {
  // The same work on the page as the bridge does: one JSON text out, one parsed back.
  const message = () => JSON.stringify({ cmd: "bench_noop" });
  const echo = () => handlers.echo.postMessage(message()).then((reply) => JSON.parse(reply));
  const seconds = Number(new URLSearchParams(location.search).get("seconds") || 3);
  measure(echo, seconds).then((rate) => handlers.done.postMessage(String(rate)));
}
