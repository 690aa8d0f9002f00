// The frame on the real backend: the locale header on the client's calls, the routes, the
// status notification, stored preferences and outside texts (a file name and a player name
// with markup, as the scan and the demo give them).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { aliasedDemo, useRealApp } from "./real-app";
import { INSTALLATION } from "./real-backend.mjs";

const app = useRealApp();
const SAMPLE = join(INSTALLATION, "data/sample.dem");

describe("start-up", () => {
  it("sends the locale setting on every client request and none on the event stream", async () => {
    const page = await app.open("/library");
    await waitForFrame(page);
    await page.getByTestId("match-card").first().waitFor();
    await expect.poll(() => app.requests("GET", "/api/demos/stream").length).toBeGreaterThan(0);
    const client = app.journal.filter((r) => r.path !== "/api/demos/stream");
    expect(client.length).toBeGreaterThanOrEqual(3);
    for (const r of client) expect(r.headers["x-cs2-quorvis-locale"], `${r.method} ${r.path}`).toBe("auto");
    for (const r of app.requests("GET", "/api/demos/stream")) expect(r.headers["x-cs2-quorvis-locale"]).toBeUndefined();
  });
});

describe("routes", () => {
  it.each([
    ["/ with show-guide false lands on the library", "/", { "cs2-quorvis:show-guide-on-startup": "false" }, "/library"],
    ["/settings with show-guide false stays", "/settings", { "cs2-quorvis:show-guide-on-startup": "false" }, "/settings"],
    ["/ with show-guide true keeps the guide", "/", { "cs2-quorvis:show-guide-on-startup": "true" }, "/"],
    ["/snipline/text shows the clip editor route", "/snipline/text", {}, "/snipline"],
    ["/demo-analysis-preview goes to the analysis", "/demo-analysis-preview", {}, "/analysis"],
    ["an unknown path goes to the guide", "/nothing", {}, "/"],
  ])("%s", async (_name, path, storage, landing) => {
    const page = await app.open(path, { storage });
    await expect.poll(() => new URL(page.url()).pathname).toBe(landing);
    await page.getByTestId("sidebar").waitFor();
  });
});

describe("status notification", () => {
  it("closes a plain notification after 4500 ms and keeps an error", async () => {
    const page = await app.open("/library", { clock: true });
    await waitForFrame(page);
    await page.getByTestId("match-card").first().waitFor();
    await page.clock.pauseAt(Date.now() + 1000);
    // a failed scan is an error; a successful scan is a plain notice
    await app.intercept(page, "POST", "/api/demos/scan", { status: 500, detail: "disk offline", times: 1 });
    await page.getByTestId("btn-scan").click();
    const toast = page.getByTestId("status-toast");
    await expect.poll(() => toast.textContent()).toContain("disk offline");
    await page.clock.runFor(10_000);
    await expect.poll(() => toast.textContent()).toContain("disk offline");
    await page.getByRole("button", { name: "关闭通知" }).click();
    await toast.waitFor({ state: "detached" });

    // three new files in the watched folder: the scan finds them
    const demo = readFileSync(SAMPLE);
    for (const name of ["new-1.dem", "new-2.dem", "new-3.dem"]) app.writeWatched(name, demo);
    await page.getByTestId("btn-scan").click();
    await expect.poll(() => toast.textContent()).toContain("扫描完成，发现 3 个待入库的 Demo");
    await page.clock.runFor(4400);
    expect(await toast.count()).toBe(1);
    await page.clock.runFor(200);
    await toast.waitFor({ state: "detached" });
  });
});

describe("preferences", () => {
  it("keep theme and language across a reload", async () => {
    await app.backend.call("PUT", "/api/config", { locale: "en" });
    const page = await app.open("/library");
    await waitForFrame(page);
    await page.getByRole("heading", { name: "Demo Library" }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("en");
    await page.getByTestId("theme-toggle").click();
    await expect.poll(() => page.evaluate(() => document.documentElement.className)).toBe("light");
    await page.reload();
    expect(await page.evaluate(() => [document.documentElement.className, localStorage.getItem("cs2-quorvis.locale")])).toEqual(["light", "en"]);
    await page.getByRole("heading", { name: "Demo Library" }).waitFor();
  });

  it("keeps the sidebar width and collapse state", async () => {
    const page = await app.open("/library", { storage: { "cs2-quorvis:sidebar-layout-v2": '{"collapsed":false,"width":500}' } });
    const sidebar = page.getByTestId("sidebar");
    await sidebar.waitFor();
    expect((await sidebar.boundingBox())?.width).toBe(340);
    const handle = page.getByRole("separator");
    await handle.focus();
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(async () => (await sidebar.boundingBox())?.width).toBe(308);
    await page.getByRole("button", { name: "收起侧栏" }).click();
    await expect.poll(async () => (await sidebar.boundingBox())?.width).toBe(56);
    await page.reload();
    await expect.poll(async () => (await page.getByTestId("sidebar").boundingBox())?.width).toBe(56);
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("cs2-quorvis:sidebar-layout-v2"))) ?? "{}")).toEqual({ collapsed: true, width: 308 });
  });

  it("applies an injected installer language once and saves it to the backend", async () => {
    const init = "window.__CS2_INSTALL_LOCALE__ = { locale: 'en', id: 'en-1700000000000000000' };";
    const page = await app.open("/library", { initScript: init });
    await waitForFrame(page);
    await page.getByRole("heading", { name: "Demo Library" }).waitFor();
    await expect.poll(() => app.requests("PUT", "/api/config").map((r) => r.body)).toContainEqual({ locale: "en" });
    await expect.poll(() => page.evaluate(() => localStorage.getItem("cs2-quorvis.applied-install"))).toBe("en-1700000000000000000");
    expect((await app.backend.call("GET", "/api/config")).locale).toBe("en");
  });
});

describe("outside texts", () => {
  it("render player and file names as text, never as markup", async () => {
    const steamId = "76561198000000100";
    const fileName = '<img src=x onerror="window.__pwned=1">.dem';
    const items = await app.addDemos({ [fileName]: aliasedDemo(SAMPLE, { [steamId]: "<i>Nova</i>" }) });
    const item = items.find((i) => i.filename === fileName)!;
    expect(item.players.find((p: { steamid64: string }) => p.steamid64 === steamId)?.name).toBe("<i>Nova</i>");
    await app.backend.call("PATCH", `/api/demos/${item.id}/remark`, { remark: "<b>bold</b>" });
    const page = await app.open("/library");
    const card = page.locator(`[data-testid="match-card"][data-demo-id="${item.id}"]`);
    await card.waitFor();
    expect(await card.textContent()).toContain(fileName);
    expect(await card.textContent()).toContain("<i>Nova</i>");
    expect(await card.textContent()).toContain("<b>bold</b>");
    expect(await card.locator("b, i").count()).toBe(0);
    expect(await page.evaluate(() => (window as { __pwned?: number }).__pwned)).toBeUndefined();
  });
});
