// Test fixture page script: checks from inside the page what the shell hands it (the IPC
// channel, its commands and refusals, the install-locale global) and what the web platform
// gives the interface (module workers with a transferred canvas, WebGL, server-sent events and
// fetch to the backend from this origin), and reports every finding to the stand-in backend.
const locale = window.__CS2_INSTALL_LOCALE__;
document.body.dataset.installLocale = locale ? locale.locale : "";
document.body.dataset.desktop = String(typeof window.__CS2_DESKTOP_IPC__ === "object");

const BACKEND = "http://127.0.0.1:19871";
const ipc = window.__CS2_DESKTOP_IPC__;

function report(kind, body) {
  return fetch(BACKEND + "/api/test/report", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ kind, ...body }),
  });
}

const within = (promise, ms) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error("timed out")), ms))]);

async function outcome(promise, ms = 5000) {
  try {
    return { resolved: await within(promise, ms) };
  } catch (e) {
    return { rejected: typeof e === "string" ? e : String(e && e.message ? e.message : e) };
  }
}

async function workerCanvas() {
  const worker = new Worker(new URL("./fixture-worker.js", import.meta.url), { type: "module", name: "fixture" });
  const canvas = document.getElementById("offscreen").transferControlToOffscreen();
  return within(new Promise((resolve, reject) => {
    worker.onmessage = (e) => resolve(e.data);
    worker.onerror = (e) => reject(new Error(e.message || "worker error"));
    worker.postMessage({ canvas }, [canvas]);
  }), 5000);
}

function webglPixel() {
  const gl = document.getElementById("gl").getContext("webgl");
  if (!gl) return null;
  gl.clearColor(1, 0, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  const pixel = new Uint8Array(4);
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  return Array.from(pixel);
}

function serverEvent() {
  return within(new Promise((resolve, reject) => {
    const source = new EventSource(BACKEND + "/api/test/events");
    source.onmessage = (e) => { source.close(); resolve(JSON.parse(e.data)); };
    source.onerror = () => { source.close(); reject(new Error("event stream failed")); };
  }), 5000);
}

async function selfTest() {
  const results = {
    origin: location.origin,
    secureContext: window.isSecureContext,
    installLocale: locale ?? null,
    desktop: typeof ipc === "object",
  };
  try { localStorage.setItem("fixture", "1"); results.localStorage = localStorage.getItem("fixture") === "1"; } catch (e) { results.localStorage = false; }
  if (ipc) {
    results.version = await outcome(ipc.invoke("plugin:app|version"));
    results.outsidePermissions = await outcome(ipc.invoke("plugin:dialog|message", { message: "x" }));
    results.badHex = await outcome(ipc.invoke("launch_cs2_inspect", { hex: "0x12" }));
    results.missingArgument = await outcome(ipc.invoke("launch_cs2_inspect", {}));
    results.legacyState = await outcome(ipc.invoke("read_legacy_ui_state"));
    results.clipboard = await outcome(ipc.invoke("plugin:clipboard-manager|write_text", { text: "copied by the fixture" }));
    results.unknownDropToken = await outcome(ipc.invoke("resolve_dropped_file_paths", { token: "no_such_token" }));
    results.invalidDropToken = await outcome(ipc.invoke("resolve_dropped_file_paths", { token: "a.b" }));
    results.isMaximized = await outcome(ipc.invoke("plugin:window|is_maximized", { label: "main" }));
    results.openFile = await outcome(ipc.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" }));
    results.openFtp = await outcome(ipc.invoke("plugin:opener|open_url", { url: "ftp://example.com/x" }));
    // A message without this window's credentials, as another frame would send it.
    const handler = window.webkit.messageHandlers.corvaneIpc;
    results.forged = await outcome(handler.postMessage(JSON.stringify({ cmd: "plugin:app|version", args: {} })).then((t) => JSON.parse(t)));
  }
  results.worker = await outcome(workerCanvas());
  results.webgl = webglPixel();
  results.serverEvent = await outcome(serverEvent());
  await report("self-test", { results });
}

// Drops: the files are parked under a token, as the interface does, and resolved by the shell.
const zone = document.getElementById("zone");
zone.addEventListener("dragover", (e) => { e.preventDefault(); zone.classList.add("over"); });
zone.addEventListener("dragleave", () => zone.classList.remove("over"));
zone.addEventListener("drop", async (e) => {
  e.preventDefault();
  zone.classList.remove("over");
  const files = e.dataTransfer.files;
  const names = Array.from(files).map((f) => f.name);
  const contents = await Promise.all(Array.from(files).map((f) => f.text()));
  const map = (globalThis.__SNIPLINE_DROPPED_FILES__ ??= Object.create(null));
  const token = "drop_" + Date.now().toString(36);
  map[token] = files;
  let resolved;
  try {
    resolved = await outcome(ipc.invoke("resolve_dropped_file_paths", { token }));
  } finally {
    delete map[token];
  }
  await report("drop", { names, contents, resolved });
});

document.getElementById("choose").addEventListener("click", async () => {
  const chosen = await outcome(ipc.invoke("plugin:dialog|open", {
    options: { title: "Choose demos", multiple: true, filters: [{ name: "CS2 Demo", extensions: ["dem"] }] },
  }), 120000);
  await report("choose", { chosen });
});

selfTest().catch((e) => report("self-test", { failure: String(e) }));
