// The clip editor's start in a state the real backend refuses to store: a project of a retired
// schema (its start's other tests run on the real backend, tests/real-backend/snipline-start).
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

describe("clip editor start", () => {
  it("explains a project of a retired schema and opens nothing", async () => {
    app.backend.state.sniplineProjects = { 5: { id: 5, name: "Old", body: { schema_version: 2 } } };
    const page = await app.open("/snipline", { initScript: "sessionStorage.setItem('snipline:projectId', '5')" });
    await waitForFrame(page);
    await expect.poll(() => page.getByTestId("snipline-error").textContent()).toBe(
      "该工程使用旧版 Snipline 数据结构，当前版本不会迁移或兼容它。你可以删除旧工程，或新建工程继续使用。",
    );
    await page.locator("[data-snipline-start-page]").waitFor();
    expect(await page.locator('[data-snipline-region="toolbar"]').count()).toBe(0);
  });
});
