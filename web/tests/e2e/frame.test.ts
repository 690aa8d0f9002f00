// The start-up states the real backend does not take on request: a configuration that fails
// and a connection that drops (the frame's other tests run on the real backend).
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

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
});
