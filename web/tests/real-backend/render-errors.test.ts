// A rendering fault on the real backend's pages: a failing analysis view stays inside its tab,
// a failing page inside the workspace, and each retry draws it again.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useRealApp } from "./real-app";

const app = useRealApp();

// Number formatting throws while the session holds "render-fault": the views and pages that
// format numbers while rendering then fail the way a real rendering fault does.
const FAULT = `(() => {
  const toFixed = Number.prototype.toFixed;
  Number.prototype.toFixed = function (digits) {
    if (sessionStorage.getItem("render-fault")) throw new Error("number formatting failed for the test");
    return toFixed.call(this, digits);
  };
})();`;
const setFault = (page: Page, on: boolean) => page.evaluate((v) => (v ? sessionStorage.setItem("render-fault", "1") : sessionStorage.removeItem("render-fault")), on);

async function openWithFault(path: string) {
  const page = await app.open(path, { initScript: FAULT });
  const logged: string[] = [];
  const pageErrors: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "error" && m.text().startsWith("[render error]")) logged.push(m.text());
  });
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await waitForFrame(page);
  return { page, logged, pageErrors };
}

describe("render errors", () => {
  it("keep a failing analysis view inside its tab: error text and retry, the page and frame stay", async () => {
    const demo = (await app.library()).find((i) => i.filename === "builder-match.dem")!;
    const { page, logged, pageErrors } = await openWithFault("/library");
    await page.locator(`[data-testid="match-card"][data-demo-id="${demo.id}"] input[type=checkbox]`).check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    const tabs = page.getByTestId("view-tabs");
    await tabs.waitFor();
    await setFault(page, true);
    await tabs.getByRole("tab", { name: "经济" }).click();
    const view = page.getByTestId("view-economy");
    await view.getByTestId("render-error").waitFor();
    expect(await view.getByTestId("render-error-text").textContent()).toBe("number formatting failed for the test");
    expect(await view.getByRole("heading").textContent()).toBe("此视图出错了，其他视图仍可使用。");
    // the page around the view and the frame still work while the fault lasts
    expect(await page.getByTestId("match-summary").count()).toBe(1);
    await tabs.getByRole("tab", { name: "高光与录制" }).click();
    await page.getByTestId("highlights").waitFor();
    await tabs.getByRole("tab", { name: "经济" }).click();
    await view.getByTestId("render-error").waitFor();
    // retry after the fault is gone draws the view
    await setFault(page, false);
    await view.getByTestId("render-error-retry").click();
    await page.getByTestId("economy-view").waitFor();
    expect(await page.getByTestId("render-error").count()).toBe(0);
    expect(logged).toHaveLength(2);
    expect(logged[0]).toContain("number formatting failed for the test");
    expect(pageErrors).toEqual([]);
    await page.getByTestId("sidebar").getByRole("link", { name: "设置" }).click();
    await page.waitForURL(/\/settings$/);
  });

  it("keep a failing page inside the workspace; the frame leads elsewhere and the retry recovers it", async () => {
    const { page, logged, pageErrors } = await openWithFault("/about");
    await setFault(page, true);
    // the start-up estimate of this page formats numbers while it renders
    await page.goto(app.backend.url + "/obs-ai-preview");
    const error = page.getByTestId("app-workspace").getByTestId("render-error");
    await error.waitFor();
    expect(await error.getByRole("heading").textContent()).toBe("此页面出错了，导航和其他页面仍可使用。");
    expect(await error.getByTestId("render-error-text").textContent()).toBe("number formatting failed for the test");
    expect(logged).toHaveLength(1);
    // the frame is alive: the sidebar leads to another page, which starts without the error
    await page.getByTestId("sidebar").getByRole("link", { name: "关于" }).click();
    await page.waitForURL(/\/about$/);
    await page.getByTestId("about-last-check").waitFor();
    expect(await page.getByTestId("render-error").count()).toBe(0);
    await page.goBack();
    await error.waitFor();
    await setFault(page, false);
    await error.getByTestId("render-error-retry").click();
    await page.getByTestId("obs-ai-preview").waitFor();
    expect(await page.getByTestId("render-error").count()).toBe(0);
    expect(logged).toHaveLength(2);
    expect(pageErrors).toEqual([]);
  });
});
