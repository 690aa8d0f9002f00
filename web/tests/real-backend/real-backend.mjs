// The real analysis backend of an assembled installation, started for the browser tests: its own
// data folder, a watched folder holding the real recordings and the builder's whole match, and
// the built interface served beside /api on one origin.
import { spawn, execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { launchTestBrowser } from "../support/chromium.mjs";

const REPO = resolve(fileURLToPath(new URL("../../..", import.meta.url)));
export const INSTALLATION = resolve(process.env.VANTORA_INSTALLATION ?? join(REPO, "build/release/installation"));
export const RECORDINGS = resolve(process.env.VANTORA_DEMO_DIR || join(REPO, "../shared/fixtures/demos"));

export function recordings() {
  return existsSync(RECORDINGS) ? readdirSync(RECORDINGS).filter((f) => f.endsWith(".dem")).sort().map((f) => join(RECORDINGS, f)) : [];
}

// Runs Python with the installation's interpreter and the module (for the tests' own reference values).
// A backend (`startRealBackend` with `options`) and a browser for the tests of the calling suite:
// started before them, ended after them; the returned object holds both.
export function realBackendSuite(options) {
  const suite = { backend: null, browser: null };
  before(async () => {
    suite.backend = await startRealBackend(options);
    suite.browser = await launchTestBrowser();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.backend?.close();
  });
  return suite;
}

export function pythonJson(code, ...args) {
  const out = execFileSync(join(INSTALLATION, "python/bin/python3"), ["-c", code, ...args], {
    env: { ...process.env, PYTHONPATH: join(INSTALLATION, "backend/app/lib") },
    encoding: "utf8",
    maxBuffer: 64 << 20,
  });
  return JSON.parse(out);
}

// `env` adds to (or replaces in) the backend's environment; `prepare(data)` may lay out the data
// folder before the backend first starts on it; `library: false` starts with an empty library
// (for pages that need no demos).
export async function startRealBackend({ env: extraEnv = {}, prepare, library = true } = {}) {
  const root = mkdtempSync(join(tmpdir(), "vantora-real-backend-"));
  const data = join(root, "data");
  const watch = join(root, "watch");
  mkdirSync(watch, { recursive: true });
  if (prepare) {
    mkdirSync(data, { recursive: true });
    prepare(data);
  }
  const demos = library ? [...recordings(), join(INSTALLATION, "data/sample.dem")] : [];
  for (const demo of demos) copyFileSync(demo, join(watch, basename(demo) === "sample.dem" ? "builder-match.dem" : basename(demo)));
  const env = {
    ...process.env,
    CS2_QUORVIS_INSTANCE_ID: "browser-tests",
    CS2_QUORVIS_DATA_DIR: data,
    CS2_QUORVIS_CONFIG: join(data, "cs2-quorvis.config.json"),
    CS2_QUORVIS_LOG_DIR: join(data, "logs"),
    VANTORA_WEB_DIST: join(INSTALLATION, "web/dist"),
    PYTHONDONTWRITEBYTECODE: "1",
    PYTHONUNBUFFERED: "1",
    ...extraEnv,
  };
  delete env.PYTHONPATH;
  delete env.CS2_QUORVIS_BUNDLE_DATA_DIR;
  let log = "";
  // One run of the backend on the data folder; resolves with its port once it listens.
  const launch = (port) => {
    const run = spawn(join(INSTALLATION, "python/bin/python3"), [join(INSTALLATION, "backend/app/run_server.py")], {
      cwd: join(INSTALLATION, "backend"),
      env: { ...env, CS2_QUORVIS_PORT: String(port) },
      stdio: ["ignore", "pipe", "pipe"],
    });
    run.stderr.on("data", (d) => (log += d));
    const listening = new Promise((resolvePort, reject) => {
      const timer = setTimeout(() => reject(new Error(`backend did not start:\n${log}`)), 30_000);
      let out = "";
      run.stdout.on("data", (d) => {
        out += d;
        const found = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(out);
        if (found) {
          clearTimeout(timer);
          resolvePort(Number(found[1]));
        }
      });
      run.on("exit", (code) => reject(new Error(`backend exited with ${code}:\n${log}`)));
    });
    return { run, listening };
  };
  let { run: child, listening } = launch(0);
  const port = await listening;
  const url = `http://127.0.0.1:${port}`;
  // `headers` adds request headers (the interface's locale header, for one).
  const call = async (method, path, body, headers = {}) => {
    const answer = await fetch(url + path, {
      method,
      headers: body === undefined ? headers : { "content-type": "application/json", ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await answer.text();
    if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
  // The library as a user's first scan and ingest make it.
  if (library) {
    await call("PUT", "/api/config", { demo_watch_paths: [watch] });
    await call("POST", "/api/demos/scan");
    const pending = await call("GET", "/api/demos/discovered?limit=100");
    await call("POST", "/api/demos/batch-ingest", { demo_ids: pending.items.map((i) => i.id) });
  }
  return {
    url,
    root,
    watch,
    demos: readdirSync(watch).sort(),
    call,
    log: () => log,
    // Ends the backend at once, as a crash would; the page stays.
    async kill() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const gone = new Promise((done) => child.once("exit", done));
      child.kill("SIGKILL");
      await gone;
    },
    // Starts the backend again on its data folder and address, as the desktop does after a crash.
    async restart() {
      await this.kill();
      ({ run: child, listening } = launch(port));
      await listening;
    },
    async close() {
      if (child.exitCode === null && child.signalCode === null) await call("POST", "/api/app/shutdown").catch(() => undefined);
      await new Promise((done) => {
        const timer = setTimeout(() => {
          child.kill("SIGKILL");
          done();
        }, 18_000);
        child.on("exit", () => {
          clearTimeout(timer);
          done();
        });
        if (child.exitCode !== null || child.signalCode !== null) {
          clearTimeout(timer);
          done();
        }
      });
      rmSync(root, { recursive: true, force: true });
    },
  };
}
