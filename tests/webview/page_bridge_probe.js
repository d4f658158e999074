// Runs the page bridge script (the file named first) as both engines run it, in stand-in windows,
// and prints what a page could observe, as one JSON object. The transport is a postMessage that
// records what reaches the app.
"use strict";
const fs = require("fs");
const script = fs.readFileSync(process.argv[2], "utf8");

function stand_in_window({ top = true, transport = true } = {}) {
  const posted = [];
  const window = {};
  window.top = top ? window : {};
  if (transport) {
    const endpoint = { postMessage(message) { posted.push(message); } };
    window.chrome = { webview: endpoint };
    window.webkit = { messageHandlers: { zelk: endpoint } };
  }
  // Not strict mode, like a page's own scripts: a refused assignment is dropped, not thrown.
  let threw = false;
  try {
    new Function("window", script)(window);
  } catch (error) {
    threw = true;
  }
  return { window, posted, threw };
}

const page = stand_in_window();
const ipc = page.window.ipc;
const original_post = ipc && ipc.postMessage;
if (ipc) {
  ipc.postMessage("hello");
  ipc.postMessage(5);
  ipc.postMessage({ text: "hello" });
  ipc.postMessage();
  // A page that takes the transport over later must not reach the app through it.
  if (page.window.chrome) page.window.chrome.webview.postMessage = () => page.posted.push("replaced");
  ipc.postMessage("after the page's change");
  new Function("window", "window.ipc = {postMessage: function () {}}; delete window.ipc;")(page.window);
  new Function("ipc", "ipc.postMessage = function () {}; ipc.extra = 1;")(ipc);
}
const frame = stand_in_window({ top: false });
const bare = stand_in_window({ transport: false });

console.log(JSON.stringify({
  posted: page.posted,
  threw: page.threw || frame.threw || bare.threw,
  ipc_stays: page.window.ipc === ipc && ipc !== undefined,
  post_stays: ipc !== undefined && ipc.postMessage === original_post && !("extra" in ipc),
  enumerable: Object.keys(page.window).includes("ipc"),
  frame_has_ipc: "ipc" in frame.window,
  bare_has_ipc: "ipc" in bare.window,
  injected: typeof globalThis.injected !== "undefined",
}));
