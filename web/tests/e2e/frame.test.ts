import { describe, expect, it } from "vitest";
import { useApp, waitForFrame } from "./harness";

const app = useApp();

describe("start-up", () => {
  it("shows the backend overlay while the configuration fails, polling once a second, then the frame", async () => {
    app.backend.override("GET", "/api/config", { status: 503, detail: [{ msg: "starting" }], times: 3 });
    const page = await app.open("/library");
    const overlay = page.getByTestId("startup-overlay");
    await expect.poll(() => overlay.getAttribute("data-phase")).toBe("backend");
    await expect.poll(() => overlay.textContent()).toContain("Attempting to connect: 127.0.0.1:8000");
    // the sidebar stays usable while the workspace is covered
    await page.getByRole("link", { name: "Demo 分析" }).waitFor();
    await waitForFrame(page);
    const polls = app.backend.requests("GET", "/api/config");
    expect(polls.length).toBe(4);
    const gaps = polls.slice(1).map((r, i) => r.at - polls[i].at);
    for (const gap of gaps) expect(gap).toBeGreaterThanOrEqual(950);
    expect(app.backend.requests("GET", "/api/config/quick-check")).toHaveLength(1);
    await page.getByTestId("match-card").first().waitFor();
  });

  it("treats a dropped connection as a failed poll and tries again a second later", async () => {
    const restore = app.backend.override("GET", "/api/config", { drop: true });
    const page = await app.open("/library");
    await expect.poll(() => app.backend.requests("GET", "/api/config").length).toBeGreaterThan(0);
    await page.waitForTimeout(1500);
    restore();
    await waitForFrame(page);
    // the browser may retry a reset request at once; the interface's own polls are a second apart
    const times = app.backend.requests("GET", "/api/config").map((r) => r.at);
    expect(times.at(-1)! - times[0]).toBeGreaterThanOrEqual(950);
  });

  it("sends the locale setting on every client request and none on the event stream", async () => {
    const page = await app.open("/library");
    await waitForFrame(page);
    await page.getByTestId("match-card").first().waitFor();
    await expect.poll(() => app.backend.requests("GET", "/api/demos/stream").length).toBeGreaterThan(0);
    const client = app.backend.journal.filter((r) => r.path !== "/api/demos/stream");
    expect(client.length).toBeGreaterThanOrEqual(3);
    for (const r of client) expect(r.headers["x-cs2-quorvis-locale"], `${r.method} ${r.path}`).toBe("auto");
    for (const r of app.backend.requests("GET", "/api/demos/stream")) expect(r.headers["x-cs2-quorvis-locale"]).toBeUndefined();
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
    app.backend.override("POST", "/api/demos/scan", { status: 500, detail: "disk offline", times: 1 });
    await page.getByTestId("btn-scan").click();
    const toast = page.getByTestId("status-toast");
    await expect.poll(() => toast.textContent()).toContain("disk offline");
    await page.clock.runFor(10_000);
    await expect.poll(() => toast.textContent()).toContain("disk offline");
    await page.getByRole("button", { name: "关闭通知" }).click();
    await toast.waitFor({ state: "detached" });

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
    app.backend.state.config.locale = "en";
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
    await expect.poll(() => app.backend.requests("PUT", "/api/config").map((r) => r.body)).toContainEqual({ locale: "en" });
    await expect.poll(() => page.evaluate(() => localStorage.getItem("cs2-quorvis.applied-install"))).toBe("en-1700000000000000000");
  });
});

describe("outside texts", () => {
  it("render player and file names as text, never as markup", async () => {
    app.backend.state.library[0] = { ...app.backend.state.library[0], filename: '<img src=x onerror="window.__pwned=1">.dem', remark: "<b>bold</b>" };
    app.backend.state.library[0].players[0].name = "<i>Nova</i>";
    const page = await app.open("/library");
    const card = page.getByTestId("match-card").first();
    await card.waitFor();
    expect(await card.textContent()).toContain('<img src=x onerror="window.__pwned=1">.dem');
    expect(await card.textContent()).toContain("<i>Nova</i>");
    expect(await card.locator("b, i").count()).toBe(0);
    expect(await page.evaluate(() => (window as { __pwned?: number }).__pwned)).toBeUndefined();
  });
});
