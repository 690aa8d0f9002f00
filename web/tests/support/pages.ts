// Page helpers both browser harnesses share: a browser context as a test asks for it, the wait
// for the frame's start-up, and the largest number of requests open at once.
import type { Browser, BrowserContext, Page } from "playwright-core";

export interface OpenOptions {
  locale?: string;
  storage?: Record<string, string>;
  initScript?: string;
  clock?: boolean;
  viewport?: { width: number; height: number };
}

// A fresh context: the locale (Chinese unless asked), the window size, local storage seeded once
// per tab (a reload keeps what the page stored since) and an optional script before the page's.
export async function newTestContext(browser: Browser, options: OpenOptions = {}): Promise<BrowserContext> {
  const context = await browser.newContext({ locale: options.locale ?? "zh-CN", viewport: options.viewport ?? { width: 1440, height: 900 } });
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
