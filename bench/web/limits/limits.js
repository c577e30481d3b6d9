// What bench/call_limits.py asks of the application, each a driver hook: many fetches of one
// large embedded file at once, a large image made and read back, and windows opened and
// closed one after the other.
const shell = window.__CORVANE_SHELL__;

// Reads a response to its end without keeping it, so the page holds no copy of its own.
async function drain(response) {
  const reader = response.body.getReader();
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return length;
    length += value.length;
  }
}

// A picture with some detail (PNG does not shrink it to nothing), drawn by the page.
async function pngOfSide(side) {
  const canvas = new OffscreenCanvas(side, side);
  const context = canvas.getContext("2d");
  const gradient = context.createLinearGradient(0, 0, side, side);
  gradient.addColorStop(0, "#5b6bff");
  gradient.addColorStop(1, "#ff6b5b");
  context.fillStyle = gradient;
  context.fillRect(0, 0, side, side);
  for (let i = 0; i < 4000; i++) {
    context.fillStyle = `rgba(${(i * 37) % 256}, ${(i * 91) % 256}, ${(i * 53) % 256}, 0.6)`;
    context.fillRect((i * 7919) % side, (i * 104729) % side, 48, 48);
  }
  const blob = await canvas.convertToBlob({ type: "image/png" });
  return new Uint8Array(await blob.arrayBuffer());
}

// Events the main page heard, by name, for the churn to wait on.
const waiting = new Map();
function nextEvent(name, matches) {
  return new Promise((resolve) => waiting.set(name, { matches, resolve }));
}
function heard(name, payload) {
  const wait = waiting.get(name);
  if (wait && wait.matches(payload)) {
    waiting.delete(name);
    wait.resolve(payload);
  }
}
let listening = null;
function listenOnce() {
  if (!listening) {
    listening = Promise.all([
      shell.listen("churn-ready", (e) => heard("churn-ready", e.payload)),
      shell.listen("shell://window-destroyed", (e) => heard("destroyed", e.payload)),
    ]);
  }
  return listening;
}

window.driverHooks = {
  fetchMany: async ({ url, count }) => {
    const started = performance.now();
    const lengths = await Promise.all(
      Array.from({ length: count }, () => fetch(url).then(drain)),
    );
    return { lengths: [...new Set(lengths)], ms: performance.now() - started };
  },

  makeImage: async ({ side }) => {
    const png = await pngOfSide(side);
    const started = performance.now();
    const rid = await shell.invoke("plugin:image|from_bytes", png);
    return { rid, pngBytes: png.length, ms: performance.now() - started };
  },

  rgba: async ({ rid }) => {
    const started = performance.now();
    const pixels = await shell.invoke("plugin:image|rgba", { rid });
    return {
      length: pixels.length,
      isArray: Array.isArray(pixels),
      first: pixels.slice(0, 4),
      ms: performance.now() - started,
    };
  },

  churn: async ({ first, count }) => {
    await listenOnce();
    for (let n = first; n < first + count; n++) {
      const label = `conv-churn-${n}`;
      const ready = nextEvent("churn-ready", (p) => p.n === n);
      await shell.invoke("plugin:webview|create_webview_window", {
        label,
        url: `child.html?popout=1&n=${n}`,
        title: label,
        width: 320,
        height: 240,
      });
      await ready;
      const destroyed = nextEvent("destroyed", (p) => p.label === label);
      await shell.invoke("plugin:window|close", { label });
      await destroyed;
    }
    return first + count;
  },
};
