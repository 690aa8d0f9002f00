// Shared set-up of the browser tests: one test backend and one Chromium per test file,
// a fresh isolated browser context per test.
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, expect } from "vitest";
import { launchTestBrowser } from "../support/chromium.mjs";
import { defaultState } from "../support/fixtures.mjs";
import { startTestBackend } from "../support/test-backend.mjs";

export type Backend = Awaited<ReturnType<typeof startTestBackend>>;

export interface OpenOptions {
  locale?: string;
  storage?: Record<string, string>;
  initScript?: string;
  clock?: boolean;
  viewport?: { width: number; height: number };
}

export const DIST = join(__dirname, "..", "..", "dist");

export function useApp(stateOptions?: Parameters<typeof defaultState>[0]) {
  const h = {} as { backend: Backend; browser: Browser; contexts: BrowserContext[] };
  h.contexts = [];

  beforeAll(async () => {
    h.backend = await startTestBackend({ distDir: DIST, state: defaultState(stateOptions) });
    h.browser = await launchTestBrowser();
  });
  afterAll(async () => {
    await h.browser?.close();
    await h.backend?.close();
  });
  beforeEach(() => {
    const fresh = defaultState(stateOptions);
    for (const key of Object.keys(h.backend.state)) delete (h.backend.state as Record<string, unknown>)[key];
    Object.assign(h.backend.state, fresh);
    h.backend.journal.length = 0;
    h.backend.clearOverrides();
    h.backend.unrouted.length = 0;
  });
  afterEach(async () => {
    await Promise.all(h.contexts.map((c) => c.close().catch(() => undefined)));
    h.contexts = [];
    h.backend.sse.dropAll();
    // Every path the interface called has a test route.
    expect([...new Set(h.backend.unrouted.splice(0))]).toEqual([]);
  });

  async function newContext(options: OpenOptions = {}): Promise<BrowserContext> {
    const context = await h.browser.newContext({ locale: options.locale ?? "zh-CN", viewport: options.viewport ?? { width: 1440, height: 900 } });
    h.contexts.push(context);
    if (options.storage) {
      await context.addInitScript((entries: Record<string, string>) => {
        if (sessionStorage.getItem("__seeded")) return;
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
        sessionStorage.setItem("__seeded", "1");
      }, options.storage);
    }
    if (options.initScript) await context.addInitScript(options.initScript);
    return context;
  }

  async function open(path: string, options: OpenOptions = {}): Promise<Page> {
    const context = await newContext(options);
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error("page error:", e.message));
    if (options.clock) await page.clock.install();
    await page.goto(h.backend.url + path);
    return page;
  }

  return {
    get backend() {
      return h.backend;
    },
    newContext,
    open,
  };
}

// Waits until the frame finished its start-up sequence.
export async function waitForFrame(page: Page): Promise<void> {
  await page.getByTestId("sidebar").waitFor();
  await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
}

// The largest number of requests that were open at the same time.
export function maxInFlight(entries: { at: number; doneAt?: number }[]): number {
  const edges = entries.flatMap((e) => [
    [e.at, 1],
    [e.doneAt ?? Infinity, -1],
  ]);
  edges.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  let now = 0;
  let max = 0;
  for (const [, d] of edges) max = Math.max(max, (now += d));
  return max;
}
