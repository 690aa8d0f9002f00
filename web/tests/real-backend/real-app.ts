// Shared set-up of the browser suites on the real backend: one backend of the assembled
// installation (its own data folder, the watched recordings and the builder's whole match) and one
// Chromium per file, a fresh context per test, and a journal of every /api request the pages
// made. Each test starts from the configuration the suite started with.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Browser, BrowserContext, Page, Request } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { launchTestBrowser } from "../support/chromium.mjs";
import { parseMultipart } from "../support/multipart.mjs";
import { newTestContext, type OpenOptions } from "../support/pages";
import { INSTALLATION, startRealBackend } from "./real-backend.mjs";

// The tools of the build the installation was assembled from.
const TOOLS = resolve(process.env.VANTORA_TOOLS ?? join(INSTALLATION, "../dezi_zizozude_verizure/bin"));

export type RealBackend = Awaited<ReturnType<typeof startRealBackend>>;
type JsonRecord = Record<string, any>;

// One /api request of a page: what it sent, when, and when its answer was complete.
export interface Call {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  body: any;
  at: number;
  doneAt?: number;
}

// A stand-in answer (or a delay before the real one) for the page's next `times` matching requests.
export interface Interception {
  status?: number;
  detail?: unknown;
  delay?: number;
  times?: number;
}

// A copy of a demo whose players carry other display names (SteamID64 → name), written by the
// alias tool as a user would rewrite it.
export function aliasedDemo(source: string, aliases: Record<string, string>): Buffer {
  const dir = mkdtempSync(join(tmpdir(), "vantora-aliased-"));
  try {
    writeFileSync(join(dir, "aliases.json"), JSON.stringify(aliases));
    execFileSync(join(TOOLS, "morrand"), ["--input", source, "--output", join(dir, "out.dem"), "--config", join(dir, "aliases.json")], { stdio: "ignore" });
    return readFileSync(join(dir, "out.dem"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function bodyOf(request: Request): unknown {
  const raw = request.postDataBuffer();
  if (!raw?.length) return null;
  const type = request.headers()["content-type"] ?? "";
  if (type.includes("multipart/form-data")) return parseMultipart(raw, type);
  try {
    return JSON.parse(raw.toString());
  } catch {
    return raw.toString();
  }
}

// What the suite's backend starts with: more environment, a data folder laid out before the first
// start, and whether the library holds the recordings and the builder's match.
export interface RealBackendOptions {
  env?: Record<string, string>;
  prepare?: (data: string) => void;
  library?: boolean;
}

export function useRealApp(options: RealBackendOptions = {}) {
  const h = { contexts: [] as BrowserContext[], journal: [] as Call[] } as {
    backend: RealBackend;
    browser: Browser;
    config: JsonRecord;
    contexts: BrowserContext[];
    journal: Call[];
  };

  beforeAll(async () => {
    h.backend = await startRealBackend(options as Parameters<typeof startRealBackend>[0]);
    h.config = await h.backend.call("GET", "/api/config");
    h.browser = await launchTestBrowser();
  }, 120_000);
  afterAll(async () => {
    await h.browser?.close();
    await h.backend?.close();
  }, 60_000);
  beforeEach(async () => {
    h.journal.length = 0;
    await h.backend.call("PUT", "/api/config", h.config);
  });
  afterEach(async () => {
    await Promise.all(h.contexts.map((c) => c.close().catch(() => undefined)));
    h.contexts = [];
  });

  function record(context: BrowserContext) {
    const entries = new Map<Request, Call>();
    context.on("request", (request) => {
      const url = new URL(request.url());
      if (!url.pathname.startsWith("/api/")) return;
      const entry: Call = {
        method: request.method(),
        path: url.pathname,
        query: Object.fromEntries(url.searchParams),
        headers: request.headers(),
        body: bodyOf(request),
        at: Date.now(),
      };
      entries.set(request, entry);
      h.journal.push(entry);
    });
    const done = (request: Request) => {
      const entry = entries.get(request);
      if (entry) entry.doneAt ??= Date.now();
    };
    context.on("requestfinished", done);
    context.on("requestfailed", done);
  }

  async function newContext(o: OpenOptions = {}): Promise<BrowserContext> {
    const context = await newTestContext(h.browser, o);
    h.contexts.push(context);
    record(context);
    return context;
  }

  async function open(path: string, o: OpenOptions = {}): Promise<Page> {
    const context = await newContext(o);
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error("page error:", e.message));
    if (o.clock) await page.clock.install();
    await page.goto(h.backend.url + path);
    return page;
  }

  const matches = (c: Call, method: string, path: string | RegExp) => c.method === method.toUpperCase() && (path instanceof RegExp ? path.test(c.path) : c.path === path);

  // The page's requests of one method and path (a text is the whole path).
  function requests(method: string, path: string | RegExp): Call[] {
    return h.journal.filter((c) => matches(c, method, path));
  }

  // Resolves once a request matching the predicate was made.
  async function waitFor(predicate: (c: Call) => boolean, timeoutMs = 10_000): Promise<Call> {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const found = h.journal.find(predicate);
      if (found) return found;
      if (Date.now() > end) throw new Error("waitFor timed out");
      await new Promise((r) => setTimeout(r, 25));
    }
  }

  // Holds or fails the page's next matching requests: a failure answers `status` with
  // {detail}; a delay lets the real backend answer after it.
  async function intercept(page: Page, method: string, path: string | RegExp, { status, detail, delay = 0, times = Infinity }: Interception): Promise<void> {
    let left = times;
    await page.route(
      (url) => (path instanceof RegExp ? path.test(url.pathname) : url.pathname === path),
      async (route) => {
        if (route.request().method() !== method.toUpperCase() || left <= 0) return route.fallback();
        left -= 1;
        if (delay) await new Promise((r) => setTimeout(r, delay));
        if (status === undefined) return route.continue().catch(() => undefined);
        return route.fulfill({ status, contentType: "application/json", body: JSON.stringify({ detail }) }).catch(() => undefined);
      },
    );
  }

  // The library's cards as the backend lists them, by file name.
  async function library(): Promise<JsonRecord[]> {
    return (await h.backend.call("GET", "/api/demos/compact?limit=100&sort_key=filename&sort_dir=asc")).items;
  }

  // Writes a file into the watched folder (the next scan finds it).
  function writeWatched(name: string, bytes: Buffer | string): string {
    const path = join(h.backend.watch, name);
    writeFileSync(path, bytes);
    return path;
  }

  // Writes files into the watched folder and ingests them as a user's scan finds them.
  async function addDemos(files: Record<string, Buffer | string>): Promise<JsonRecord[]> {
    for (const [name, bytes] of Object.entries(files)) writeWatched(name, bytes);
    await h.backend.call("POST", "/api/demos/scan");
    const pending = await h.backend.call("GET", "/api/demos/discovered?limit=100");
    if (pending.items.length) await h.backend.call("POST", "/api/demos/batch-ingest", { demo_ids: pending.items.map((i: JsonRecord) => i.id) });
    return library();
  }

  return {
    get backend() {
      return h.backend;
    },
    get journal() {
      return h.journal;
    },
    newContext,
    open,
    requests,
    waitFor,
    intercept,
    library,
    writeWatched,
    addDemos,
  };
}
