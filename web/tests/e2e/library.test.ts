// The library's states the real backend does not take on request: a scripted event stream and
// 2500 matching demos (the page's other tests run on the real backend).
import { describe, expect, it } from "vitest";
import { libraryItem } from "../support/fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

async function openLibrary(options: Parameters<typeof app.open>[1] = {}) {
  const page = await app.open("/library", options);
  await waitForFrame(page);
  await page.getByTestId("match-card").first().waitFor();
  return page;
}

describe("library list", () => {
  it("reloads once for five library events within 600 ms and reconnects 4000 ms after a stream failure", async () => {
    const page = await openLibrary({ clock: true });
    await expect.poll(() => app.backend.sse.count).toBe(1);
    await page.clock.pauseAt(Date.now() + 1000);
    const count = () => app.backend.requests("GET", "/api/demos/compact").length;
    const before = count();
    for (let i = 0; i < 5; i += 1) {
      app.backend.sse.emit("library");
      await page.clock.runFor(100);
    }
    await page.clock.runFor(550);
    await expect.poll(count).toBe(before + 1);
    await page.clock.runFor(2000);
    expect(count()).toBe(before + 1);

    const streams = app.backend.requests("GET", "/api/demos/stream").length;
    app.backend.sse.dropAll();
    await page.waitForTimeout(300);
    await page.clock.runFor(3900);
    expect(app.backend.requests("GET", "/api/demos/stream").length).toBe(streams);
    await page.clock.runFor(200);
    await expect.poll(() => app.backend.requests("GET", "/api/demos/stream").length).toBe(streams + 1);
  });

  it("selects at most 1000 of 2500 matching demos and says so", async () => {
    app.backend.state.library = Array.from({ length: 2500 }, (_, i) => libraryItem(i + 1));
    const page = await openLibrary();
    await page.getByTestId("btn-select-all").click();
    await expect.poll(() => page.getByTestId("selection-count").textContent()).toBe("已选 1000 个");
    const call = app.backend.requests("GET", "/api/demos/ids").at(-1)!;
    expect(call.query).toMatchObject({ limit: "1000", offset: "0" });
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("最多一次选择 1000 个 Demo");
  });
});
