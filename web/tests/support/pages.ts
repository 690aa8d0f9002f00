// Page helpers both browser harnesses share: a browser context as a test asks for it, the wait
// for the frame's start-up, the largest number of requests open at once, and the steps several
// suites take on the library, analysis and recording settings pages, and where the focus is.
import type { Browser, BrowserContext, Locator, Page } from "playwright-core";
import { expect } from "vitest";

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

// Checks the library cards of `ids` and loads them into the analysis page.
export async function loadFromLibrary(page: Page, ids: number[]): Promise<void> {
  await waitForFrame(page);
  await page.getByTestId("match-card").first().waitFor();
  for (const id of ids) await page.locator(`[data-testid="match-card"][data-demo-id="${id}"] input[type=checkbox]`).check();
  await page.getByTestId("selection-bar").getByRole("button", { name: "载入分析" }).click();
  await expect.poll(() => new URL(page.url()).pathname).toBe("/analysis");
}

// The analysis page's progress line.
export const inlineProgress = (page: Page) => page.getByTestId("analysis-inline-progress").textContent();

// Opens the demo switcher and counts its entries marked parsed.
export async function parsedDemos(page: Page): Promise<number> {
  const list = page.getByTestId("demo-switcher-list");
  if (!(await list.isVisible())) await page.getByTestId("demo-switcher").click();
  return page.locator('[data-testid="demo-switcher-entry"][data-parsed="true"]').count();
}

// Opens the recording settings page (`open` is the harness's) and waits for its form, or for the
// visual preview when local storage is seeded.
export async function openRecordingSettings(
  open: (path: string, options: OpenOptions) => Promise<Page>,
  path = "/params",
  storage?: Record<string, string>,
): Promise<Page> {
  const page = await open(path, { storage });
  await waitForFrame(page);
  await page.getByTestId("params-page").waitFor();
  await page.getByTestId(storage ? "hud-stage" : "rp-pre").waitFor();
  return page;
}

// Whether the element has the keyboard focus.
export const hasFocus = (locator: Locator) => locator.evaluate((el) => el === document.activeElement);
