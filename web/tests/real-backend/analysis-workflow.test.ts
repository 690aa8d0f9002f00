// The analysis workflow on the real backend: the automatic analysis of library demos two at a
// time, a replaced workspace's late answer, and browser uploads analysed by name and path.
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { hasFocus, inlineProgress, loadFromLibrary, maxInFlight, parsedDemos, waitForFrame } from "../support/pages";
import { aliasedDemo, useRealApp } from "./real-app";
import { INSTALLATION } from "./real-backend.mjs";

const app = useRealApp();
const SAMPLE_PATH = join(INSTALLATION, "data/sample.dem");
const SAMPLE = readFileSync(SAMPLE_PATH);

// Copies of the builder's match under the given names, each a demo of its own in the library,
// in the order of their ids.
async function copies(names: string[]) {
  const items = await app.addDemos(Object.fromEntries(names.map((n) => [n, SAMPLE])));
  return names.map((n) => items.find((i) => i.filename === n)!).sort((a, b) => a.id - b.id);
}

const analyzeCalls = () => app.requests("POST", /^\/api\/demos\/\d+\/analyze$/);

describe("automatic analysis", () => {
  it("runs at most two analyses at a time and names both running demos", async () => {
    const demos = await copies(["two-at-a-time-1.dem", "two-at-a-time-2.dem", "two-at-a-time-3.dem"]);
    const page = await app.open("/library");
    // each answer waits a moment, so the running pair can be read
    await app.intercept(page, "POST", /^\/api\/demos\/\d+\/analyze$/, { delay: 1200 });
    await loadFromLibrary(page, demos.map((d) => d.id));
    // the workspace holds the demos in the order of their ids
    await expect.poll(() => inlineProgress(page)).toBe(`正在分析 0/3（失败 0）：${demos[0].filename}、${demos[1].filename}`);
    const players = demos.reduce((n, d) => n + d.players.length, 0);
    await expect.poll(() => inlineProgress(page), { timeout: 30_000 }).toBe(`分析完成：3 个 Demo，${players} 名玩家`);
    const calls = analyzeCalls();
    expect(calls.map((c) => c.path)).toEqual(demos.map((d) => `/api/demos/${d.id}/analyze`));
    expect(maxInFlight(calls)).toBe(2);
    expect(calls[2].at).toBeGreaterThanOrEqual(Math.min(calls[0].doneAt!, calls[1].doneAt!));
    expect(calls[0].body).toEqual({ target_players: demos[0].players.map((p: { player_key: string }) => p.player_key), locale: "auto", freeze_to_death_rounds: null });
    await expect.poll(() => parsedDemos(page)).toBe(3);
    // the backend stored each analysis: the library's cards say so
    const cards = await app.library();
    for (const d of demos) expect(cards.find((c) => c.id === d.id)).toMatchObject({ status: "done", has_result: true });
  });

  it("drops the answer of a workspace that was replaced meanwhile", async () => {
    const [first, second] = await copies(["replaced-1.dem", "replaced-2.dem"]);
    const page = await app.open("/library");
    await app.intercept(page, "POST", `/api/demos/${first.id}/analyze`, { delay: 1500, times: 1 });
    await loadFromLibrary(page, [first.id]);
    await expect.poll(() => inlineProgress(page)).toContain(first.filename);
    await page.getByRole("link", { name: "Demo 库" }).click();
    await page.locator(`[data-testid="match-card"][data-demo-id="${second.id}"] .card-title`).click();
    const done = `分析完成：1 个 Demo，${second.players.length} 名玩家`;
    await expect.poll(() => inlineProgress(page)).toBe(done);
    await expect.poll(() => analyzeCalls().find((c) => c.path === `/api/demos/${first.id}/analyze`)?.doneAt).toBeDefined();
    await page.waitForTimeout(300);
    expect(await inlineProgress(page)).toBe(done);
    await page.getByTestId("demo-switcher").click();
    expect(await page.getByTestId("demo-switcher-entry").allTextContents()).toEqual([expect.stringContaining(second.filename)]);
    expect(await page.getByTestId("status-toast").count()).toBe(0);
  });
});

describe("uploads", () => {
  it("sends browser files as multipart parts and analyses them by name and path", async () => {
    // two different demos: uploads are stored once by their content
    const other = aliasedDemo(SAMPLE_PATH, { "76561198000000100": "Uploader" });
    const page = await app.open("/analysis");
    await waitForFrame(page);
    // the backend reads the parts: both files arrive whole, under their own names
    const uploaded = page.waitForResponse((r) => new URL(r.url()).pathname === "/api/demo/upload-multiple");
    await page.getByTestId("upload-input").setInputFiles([
      { name: "one.dem", mimeType: "application/octet-stream", buffer: SAMPLE },
      { name: "two.dem", mimeType: "application/octet-stream", buffer: other },
    ]);
    const answer = await (await uploaded).json();
    expect(answer.failed).toEqual([]);
    expect(answer.uploads.map((u: { filename: string; path: string }) => [u.filename, statSync(u.path).size])).toEqual([
      ["one.dem", SAMPLE.length],
      ["two.dem", other.length],
    ]);
    await expect.poll(() => inlineProgress(page), { timeout: 30_000 }).toBe("分析完成：2 个 Demo，20 名玩家");
    const parses = app.requests("POST", "/api/demo/parse-multi");
    expect(parses.map((p) => p.query.filename)).toEqual(["one.dem", "two.dem"]);
    expect(parses.map((p) => p.query.path)).toEqual(answer.uploads.map((u: { path: string }) => u.path));
  });
});

describe("the demo switcher from the keyboard", () => {
  it("opens on the current demo with the arrow keys, moves through the list, chooses with Enter and closes on Escape", async () => {
    const demos = await copies(["switch-1.dem", "switch-2.dem", "switch-3.dem"]);
    const page = await app.open("/library");
    await loadFromLibrary(page, demos.map((d) => d.id));
    const players = demos.reduce((n, d) => n + d.players.length, 0);
    await expect.poll(() => inlineProgress(page), { timeout: 30_000 }).toBe(`分析完成：3 个 Demo，${players} 名玩家`);
    const trigger = page.getByTestId("demo-switcher");
    const focused = () => page.evaluate(() => document.activeElement?.textContent ?? "");
    await trigger.focus();
    await page.keyboard.press("ArrowDown");
    await page.getByTestId("demo-switcher-list").waitFor();
    await expect.poll(focused).toContain(demos[0].filename);
    for (const [key, at] of [["ArrowDown", 1], ["ArrowDown", 2], ["ArrowDown", 0], ["ArrowUp", 2], ["Home", 0], ["End", 2]] as const) {
      await page.keyboard.press(key);
      expect(await focused(), `${key} moves to demo ${at + 1}`).toContain(demos[at].filename);
    }
    await page.keyboard.press("Enter");
    await page.getByTestId("demo-switcher-list").waitFor({ state: "detached" });
    await expect.poll(() => trigger.textContent()).toContain(`Demo 3/3${demos[2].filename}`);
    expect(await hasFocus(trigger)).toBe(true);
    // ArrowUp opens it too, on the demo now current; Escape closes it and gives the focus back
    await page.keyboard.press("ArrowUp");
    await expect.poll(focused).toContain(demos[2].filename);
    await page.keyboard.press("Escape");
    await page.getByTestId("demo-switcher-list").waitFor({ state: "detached" });
    expect(await hasFocus(trigger)).toBe(true);
  });
});
