// The assisted OBS set-up prototype inside the frame the real backend starts: it asks the backend
// nothing itself.
import { describe, expect, it } from "vitest";
import { useRealApp } from "./real-app";

const app = useRealApp({ library: false });

describe("assisted OBS setup prototype", () => {
  it("scores the default 480 FPS goal and keeps the rate when the custom value is out of range", async () => {
    const page = await app.open("/obs-ai-preview", { locale: "en-US" });
    await page.getByTestId("obs-ai-preview").waitFor();
    expect(await page.getByTestId("startup-overlay").count()).toBe(0);
    await expect.poll(() => page.getByTestId("obsp-score").textContent()).toBe("39/ 100 · 不推荐直接使用");
    expect(await page.getByTestId("obsp-rail").textContent()).toContain("24–56 GB / 10 分钟");
    for (const typed of ["1001", "0"]) {
      await page.getByTestId("obsp-custom-fps").fill(typed);
      expect(await page.getByTestId("obsp-custom-fps").getAttribute("aria-invalid")).toBe("true");
      expect(await page.getByTestId("obsp-score").textContent()).toBe("39/ 100 · 不推荐直接使用");
    }
    await page.getByTestId("obsp-custom-fps").fill("60");
    await expect.poll(() => page.getByTestId("obsp-score").textContent()).toBe("98/ 100 · 推荐");
  });

  it("runs the whole assistant flow on the entry page without a single request", async () => {
    const page = await app.open("/obs-ai-entry-preview");
    await page.getByTestId("obs-ai-entry-preview").waitFor();
    await page.getByTestId("sidebar").waitFor();
    await page.waitForTimeout(1500);
    const before = app.journal.length;
    await page.getByRole("radio", { name: "AI 开启 · Agent 界面" }).click();
    await page.getByRole("button", { name: "自动连接" }).click();
    await expect.poll(() => page.getByTestId("obsp-connection").textContent()).toBe("已连接");
    await page.getByRole("button", { name: "继续" }).click();
    await page.getByRole("button", { name: "使用 AI 检查并调整" }).click();
    await page.getByRole("button", { name: "下一步" }).click();
    await page.getByTestId("obsp-plan").waitFor();
    await page.getByRole("button", { name: "开始自动设置" }).click();
    await page.getByTestId("obsp-run").waitFor();
    await page.getByRole("button", { name: "跳过演示" }).click();
    await page.getByTestId("obsp-report").waitFor();
    expect(app.journal.slice(before).map((r) => `${r.method} ${r.path}`)).toEqual([]);
  });
});
