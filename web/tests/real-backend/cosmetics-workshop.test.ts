// The cosmetics workshop on the real backend: schemes kept in the page's storage, the bundled
// item catalog, and inspect links that fall back to a console command when the backend cannot
// launch the game.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { hasFocus } from "../support/pages";
import { useRealApp } from "./real-app";

const app = useRealApp({ library: false });
const PLAN = "cs2-quorvis:cosmetics-workshop-plan:v1";
const SELECTION = "cs2-quorvis:cosmetics-workshop-loadout-selection:v1";

const stored = (page: Page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), PLAN);

async function openWorkshop(storage?: Record<string, string>) {
  const page = await app.open("/cosmetics-workshop", { storage });
  await page.getByTestId("cosmetics-workshop").waitFor();
  return page;
}

describe("cosmetics workshop schemes", () => {
  it("creates the one scheme, then refuses a second", async () => {
    const page = await openWorkshop();
    await page.getByTestId("ws-pick-scheme").waitFor();
    await page.getByTestId("ws-create").click();
    const dialog = page.getByTestId("ws-name-dialog");
    await expect.poll(() => dialog.getByRole("button", { name: "确定" }).isDisabled()).toBe(true);
    await page.getByTestId("ws-name-input").fill("  Main  ");
    await page.keyboard.press("Enter");
    await page.getByTestId("ws-slots").waitFor();
    const list = await stored(page);
    expect(list).toHaveLength(1);
    expect(list[0]).toMatchObject({ name: "Main", selections: { ct: {}, t: {} } });
    expect(list[0].id).toMatch(/^[0-9a-f-]{36}$/);
    expect(await page.getByTestId("ws-create").isDisabled()).toBe(true);
    expect(await page.getByTestId("ws-create").getAttribute("title")).toBe("最多 1 套方案");
  });

  it("walks the name dialog by keyboard: typing goes into the name, and the focus comes back to what opened it", async () => {
    const page = await openWorkshop();
    const input = page.getByTestId("ws-name-input");
    const dialog = page.getByTestId("ws-name-dialog");
    const create = page.getByTestId("ws-create");
    await create.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => hasFocus(input)).toBe(true);
    await page.keyboard.type("Draft");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await hasFocus(create)).toBe(true);
    expect(await stored(page)).toBeNull();

    await page.keyboard.press("Enter");
    await expect.poll(() => hasFocus(input)).toBe(true);
    await page.keyboard.type("Main");
    await page.keyboard.press("Enter");
    await page.getByTestId("ws-slots").waitFor();
    expect((await stored(page))[0].name).toBe("Main");
    // "Create" is off with one scheme: the focus is on the chooser that shows the new one
    expect(await hasFocus(page.getByTestId("ws-scheme-select"))).toBe(true);

    // rename starts in the field holding the current name; Tab stays inside the dialog
    const rename = page.getByTestId("ws-scheme-bar").getByRole("button", { name: "重命名" });
    await rename.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => hasFocus(input)).toBe(true);
    expect(await input.inputValue()).toBe("Main");
    for (let i = 0; i < 4; i += 1) await page.keyboard.press("Tab");
    expect(await dialog.evaluate((el) => el.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await hasFocus(rename)).toBe(true);
  });

  it("stores a finish for the T AK-47, and choosing the stock AK-47 takes it out again", async () => {
    const seeded = JSON.stringify([{ id: "s1", name: "Main", selections: { ct: {}, t: {} } }, { id: "s2", name: "Second", selections: {} }]);
    const page = await openWorkshop({ [PLAN]: seeded });
    expect(await page.getByTestId("ws-scheme-select").locator("option").allTextContents()).toEqual(["无", "Main"]);
    await page.getByTestId("ws-team").getByRole("radio", { name: "T", exact: true }).click();
    await page.getByTestId("ws-slot").filter({ hasText: "AK-47" }).first().click();
    const browser = page.getByTestId("ws-browser");
    await browser.getByTestId("ws-browser-entry").filter({ hasText: "AK-47 | 红线" }).click();
    await page.getByTestId("ws-seed").fill("661");
    await page.getByTestId("ws-wear").fill("0.15");
    await page.getByTestId("ws-editor-save").click();
    await expect.poll(() => page.getByTestId("ws-status").textContent()).toBe("已保存到「Main」的 T。");
    const afterFinish = await stored(page);
    expect(afterFinish).toHaveLength(1);
    expect(afterFinish[0].selections.t["weapon:ak47"]).toMatchObject({ def_index: 7, paint_index: 282, paint_seed: 661, paint_wear: 0.15 });
    await page.getByTestId("ws-slot").filter({ hasText: "红线" }).getByText("已自定义").waitFor();

    await page.getByTestId("ws-slot").filter({ hasText: "红线" }).click();
    await browser.getByTestId("ws-browser-entry").first().getByText("正在使用").waitFor();
    await browser.getByTestId("ws-browser-entry").filter({ has: page.locator(".ws-card-label", { hasText: /^AK-47$/ }) }).click();
    await page.getByTestId("ws-editor-save").click();
    await expect.poll(async () => (await stored(page))[0].selections.t).toEqual({});
  });

  it("saves a knife model without finishes at once and remembers the team across a restart", async () => {
    const page = await openWorkshop({ [PLAN]: JSON.stringify([{ id: "s1", name: "Main", selections: { ct: {}, t: {} } }]) });
    await page.getByTestId("ws-team").getByRole("radio", { name: "T", exact: true }).click();
    await page.getByTestId("ws-categories").getByRole("radio", { name: "匕首" }).click();
    await page.getByTestId("ws-slot").click();
    // the team's default knife comes first and has no finishes
    await page.getByTestId("ws-browser").getByTestId("ws-browser-entry").first().click();
    await expect.poll(() => page.getByTestId("ws-browser").count()).toBe(0);
    expect(await page.getByTestId("ws-editor").count()).toBe(0);
    expect(await page.evaluate((k) => localStorage.getItem(k), SELECTION)).toBe('{"selectedId":"s1","team":2}');
    await page.reload();
    await page.getByTestId("ws-slots").waitFor();
    expect(await page.getByTestId("ws-team").getByRole("radio", { name: "T", exact: true }).getAttribute("aria-checked")).toBe("true");
  });
});

describe("cosmetics workshop catalog", () => {
  it("opens a model, pages its finishes and copies an inspect command when the game cannot be launched here", async () => {
    const page = await openWorkshop();
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    await page.getByTestId("ws-views").getByRole("radio", { name: "饰品大全" }).click();
    await page.getByTestId("ws-model-card").filter({ hasText: "AK-47" }).click();
    await page.getByText(/^共 \d+ 款$/).waitFor();
    const first = page.getByTestId("ws-finish-card").first();
    await first.getByRole("button", { name: "游戏内检视" }).click();
    await expect.poll(() => page.getByTestId("ws-status").textContent()).toContain("控制台命令");
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toMatch(/^csgo_econ_action_preview 00[0-9A-F]+$/);
    // the backend runs without the game and refuses the launch
    expect(app.requests("POST", "/api/cs2/inspect")[0].body.hex).toBe(copied.split(" ")[1]);
    await page.getByRole("button", { name: "返回上层" }).click();
    await page.getByTestId("ws-search").fill("knife");
    await page.getByTestId("ws-categories").getByRole("radio", { name: "匕首" }).click();
    await expect.poll(() => page.getByTestId("ws-finish-card").count()).toBe(120);
    await page.getByText(/^显示更多（还有 \d+ 件）$/).click();
    await expect.poll(async () => (await page.getByTestId("ws-finish-card").count()) > 120).toBe(true);
  });
});
