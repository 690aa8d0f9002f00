// Shared set-up of the browser tests: one test backend and one Chromium per test file,
// a fresh isolated browser context per test.
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, expect } from "vitest";
import { launchTestBrowser } from "../support/chromium.mjs";
import { defaultState } from "../support/fixtures.mjs";
import { newTestContext, type OpenOptions } from "../support/pages";
import { startTestBackend } from "../support/test-backend.mjs";

export type Backend = Awaited<ReturnType<typeof startTestBackend>>;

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
    const context = await newTestContext(h.browser, options);
    h.contexts.push(context);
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
