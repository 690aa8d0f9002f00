import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

describe("analysis cosmetics tab", () => {
  it("shows the demo's cosmetics view for the selected player and reads that player's saved plan", async () => {
    const page = await app.open("/library");
    await waitForFrame(page);
    await page.locator('[data-testid="match-card"][data-demo-id="1"] input[type=checkbox]').check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    await page.getByTestId("view-tabs").waitFor();
    await page.getByTestId("roster-player").first().click();
    await page.getByRole("tab", { name: "饰品" }).click();
    await page.locator(".dc-view").waitFor();
    expect(await page.getByText("饰品视图将在饰品工坊接入后显示。").count()).toBe(0);
    const plan = (await app.backend.waitFor((r: { method: string; path: string }) => r.method === "GET" && /^\/api\/demos\/1\/cosmetics\/custom-plan$/.test(r.path))) as { query: Record<string, string> };
    expect(plan.query.steamid).toMatch(/^\d{17}$/);
  });
});
