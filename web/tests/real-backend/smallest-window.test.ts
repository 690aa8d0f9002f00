// The interface in its smallest window (1100 × 700) on the real backend, in English and Chinese:
// every analysis view's panels inside their column and the window, the replay's names and the
// rounds' headlines readable, figures that break between their parts only, the guide's steps in
// one row and the launch arguments whole.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openRecordingSettings, waitForFrame } from "../support/pages";
import { useRealApp } from "./real-app";
import { INSTALLATION } from "./real-backend.mjs";

const app = useRealApp();
const SAMPLE = readFileSync(join(INSTALLATION, "data/sample.dem"));
const SMALLEST = { width: 1100, height: 700 };
type Json = Record<string, any>;
type Locale = "en" | "zh";

let copies = 0;
async function freshDemo(): Promise<Json> {
  copies += 1;
  const name = `small-${copies}.dem`;
  return (await app.addDemos({ [name]: SAMPLE })).find((i) => i.filename === name)!;
}

// Loads a fresh copy of the builder's match from its card; the page and the workspace the
// backend answered.
async function openAnalysis(locale: Locale, viewport = SMALLEST): Promise<{ page: Page; ws: Json; demo: Json }> {
  const demo = await freshDemo();
  if (locale === "en") await app.backend.call("PUT", "/api/config", { locale: "en" });
  const page = await app.open("/library", { locale: locale === "en" ? "en-US" : "zh-CN", viewport });
  await waitForFrame(page);
  const analysed = page.waitForResponse((r) => new URL(r.url()).pathname === `/api/demos/${demo.id}/analyze`);
  await page.locator(`[data-testid="match-card"][data-demo-id="${demo.id}"] input[type=checkbox]`).check();
  await page.getByTestId("selection-bar").getByRole("button").first().click();
  await page.getByTestId("highlights").waitFor({ timeout: 60_000 });
  return { page, ws: (await (await analysed).json()).analysis_workspace, demo };
}

// Each view in tab order, and what shows that its content has arrived.
const VIEWS: [string, (page: Page) => Promise<unknown>][] = [
  ["highlights", (p) => p.getByTestId("highlights").waitFor()],
  ["overview", (p) => p.getByTestId("trend-chart").waitFor()],
  ["replay", (p) => expect.poll(() => p.getByTestId("player-marker").count(), { timeout: 30_000 }).toBeGreaterThan(0)],
  ["heatmap", (p) => p.getByTestId("heatmap-stats").waitFor({ timeout: 30_000 })],
  ["tactical coach", (p) => p.getByTestId("coach-view").waitFor({ timeout: 30_000 })],
  ["recoil", (p) => p.getByTestId("recoil-chart").waitFor({ timeout: 30_000 })],
  ["rounds", (p) => p.getByTestId("round-detail").waitFor()],
  ["economy", (p) => p.getByTestId("economy-view").waitFor()],
  ["players", (p) => p.getByTestId("player-view").waitFor()],
  ["cosmetics", (p) => p.getByTestId("dc-card").first().waitFor()],
];

// What the shown view has outside the box it belongs in: every panel, card and row of the view
// inside the panel that holds it (else the view's column), the column inside the window, and the
// players' column inside the window too.
const BOXES = ".panel, .team-panel, .dock-panel, .player-slot, .replay-controls, .heatmap-map, .heatmap-side, .round-row, .clip-card, .key-round, .stat-card, .dc-card, figure, aside";
function outsideTheirBoxes(page: Page): Promise<string[]> {
  return page.evaluate((selector) => {
    const view = document.querySelector('[role="tabpanel"]')!;
    const out: string[] = [];
    const name = (el: Element) => `${el.tagName.toLowerCase()}.${Array.from(el.classList).join(".")}`;
    const check = (el: Element, holder: Element) => {
      const r = el.getBoundingClientRect();
      const h = holder.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) return;
      if (r.left < h.left - 1 || r.right > h.right + 1) out.push(`${name(el)} [${Math.round(r.left)}, ${Math.round(r.right)}] outside ${name(holder)} [${Math.round(h.left)}, ${Math.round(h.right)}]`);
      if (r.right > window.innerWidth + 1) out.push(`${name(el)} runs off the window at ${Math.round(r.right)}`);
    };
    check(view, document.documentElement);
    check(document.querySelector(".workspace-left")!, document.documentElement);
    for (const el of Array.from(view.querySelectorAll(selector))) check(el, el.parentElement!.closest(selector) ?? view);
    return out;
  }, BOXES);
}

// Texts of the view cut with an ellipsis or by their box: their text, the width they show and
// the width they need.
function cutTexts(page: Page, selector: string): Promise<{ text: string; shown: number; needed: number }[]> {
  return page.evaluate(
    (sel) =>
      Array.from(document.querySelectorAll(`[role="tabpanel"] ${sel}`))
        .filter((el) => el.scrollWidth > el.clientWidth + 1)
        .map((el) => ({ text: el.textContent ?? "", shown: el.clientWidth, needed: el.scrollWidth })),
    selector,
  );
}

// Elements whose text runs over more than one line.
function wrapped(page: Page, selector: string): Promise<string[]> {
  return page.evaluate(
    (sel) =>
      Array.from(document.querySelectorAll(sel))
        .filter((el) => {
          const range = document.createRange();
          range.selectNodeContents(el);
          const tops = new Set(Array.from(range.getClientRects()).map((r) => Math.round(r.top)));
          return tops.size > 1;
        })
        .map((el) => el.textContent ?? ""),
    selector,
  );
}

describe("the analysis views in the smallest window", () => {
  it.each(["en", "zh"] as const)("%s: keeps every view's panels inside their column and the window", async (locale) => {
    const { page } = await openAnalysis(locale);
    const tabs = page.getByTestId("view-tabs").getByRole("tab");
    expect(await tabs.count()).toBe(VIEWS.length);
    const found: string[] = [];
    for (const [i, [view, ready]] of VIEWS.entries()) {
      await tabs.nth(i).click();
      await ready(page);
      found.push(...(await outsideTheirBoxes(page)).map((f) => `${view}: ${f}`));
      // a few characters at least of any text a view cuts short
      found.push(...(await cutTexts(page, "*")).filter((c) => c.shown < 40).map((c) => `${view}: "${c.text}" cut to ${c.shown} px`));
    }
    expect(found).toEqual([]);
  });

  it.each(["en", "zh"] as const)("%s: shows the replay's player names whole beside a map of the column's width", async (locale) => {
    const { page, demo } = await openAnalysis(locale);
    await page.getByTestId("view-tabs").getByRole("tab").nth(2).click();
    await expect.poll(() => page.getByTestId("player-marker").count(), { timeout: 30_000 }).toBe(demo.players.length);
    expect(await page.locator(".slot-name").count()).toBe(demo.players.length);
    expect(await cutTexts(page, ".slot-name, .team-panel-head strong")).toEqual([]);
    const [row, map] = await Promise.all([".dock-row", ".dock-panel-radar"].map((s) => page.locator(s).boundingBox()));
    expect(map!.width).toBeGreaterThan(0.9 * row!.width);
    expect(map!.height).toBeGreaterThanOrEqual(320);
  });

  it.each(["en", "zh"] as const)("%s: gives the round headlines their own line and keeps each score on one", async (locale) => {
    const { page, ws } = await openAnalysis(locale);
    await page.getByTestId("view-tabs").getByRole("tab").nth(6).click();
    await page.getByTestId("round-detail").waitFor();
    expect(await page.getByTestId("round-row-headline").count()).toBe(ws.rounds.length);
    expect(await cutTexts(page, '[data-testid="round-row-headline"]')).toEqual([]);
    const widths = await page.getByTestId("round-row-headline").evaluateAll((els) => els.map((el) => el.clientWidth));
    expect(Math.min(...widths)).toBeGreaterThan(120);
    expect(await wrapped(page, '[data-testid="round-row-score"]')).toEqual([]);
  });

  it("breaks the heatmap's figures between the figures only", async () => {
    const { page, ws } = await openAnalysis("en");
    await page.getByTestId("view-tabs").getByRole("tab").nth(3).click();
    await page.getByTestId("heatmap-stats").waitFor({ timeout: 30_000 });
    expect(await page.getByTestId("heatmap-stats").textContent()).toMatch(new RegExp(`^${ws.rounds.length} rounds · \\d+ engagements? · \\d+ K / \\d+ D$`));
    expect(await page.locator('[data-testid="heatmap-stats"] > span').count()).toBe(3);
    expect(await wrapped(page, '[data-testid="heatmap-stats"] > span')).toEqual([]);
  });
});

describe("the players' column in the smallest window", () => {
  it("breaks a player's line after the id only, never inside the kills and deaths", async () => {
    const { page, demo } = await openAnalysis("en");
    const kd = page.locator('[data-testid="roster-player"] .roster-player-kd');
    expect(await kd.count()).toBe(demo.players.length);
    expect(await kd.first().textContent()).toMatch(/^\d+ \/ \d+$/);
    expect(await wrapped(page, '[data-testid="roster-player"] .roster-player-kd')).toEqual([]);
  });
});

describe("the round headlines in a wide window", () => {
  it("shows the English headlines whole at 1440 × 900", async () => {
    const { page, ws } = await openAnalysis("en", { width: 1440, height: 900 });
    await page.getByTestId("view-tabs").getByRole("tab").nth(6).click();
    await page.getByTestId("round-detail").waitFor();
    expect(await page.getByTestId("round-row-headline").allTextContents()).toEqual(ws.rounds.map((r: Json) => r.headline));
    expect(await cutTexts(page, '[data-testid="round-row-headline"]')).toEqual([]);
  });
});

describe("pages beside the analysis in the smallest window", () => {
  it.each(["en-US", "zh-CN"])("%s: shows the guide's four steps in one row", async (locale) => {
    const page = await app.open("/", { locale, viewport: SMALLEST });
    await waitForFrame(page);
    const tops = await page.locator(".guide-steps > li").evaluateAll((items) => items.map((li) => Math.round(li.getBoundingClientRect().top)));
    expect(tops).toHaveLength(4);
    expect(new Set(tops).size).toBe(1);
  });

  it("shows every launch argument whole, in the list and in the visual preview", async () => {
    await app.backend.call("PUT", "/api/config", { locale: "en" });
    const page = await openRecordingSettings((p, o) => app.open(p, { ...o, locale: "en-US", viewport: SMALLEST }));
    const arguments_ = page.getByTestId("launch-args").getByTestId("cmd-entry").locator("code");
    const whole = () => arguments_.evaluateAll((els) => els.filter((el) => el.scrollWidth > el.clientWidth + 1 || el.getBoundingClientRect().right > el.closest(".cmd-collection")!.getBoundingClientRect().right).map((el) => el.textContent));
    expect(await arguments_.allTextContents()).toContain("-allow_third_party_software");
    expect(await whole()).toEqual([]);
    await page.getByTestId("settings-view-switch").getByRole("radio").nth(1).click();
    await page.getByRole("tab", { name: "Launch commands" }).click();
    await arguments_.first().waitFor();
    expect(await whole()).toEqual([]);
  });
});
