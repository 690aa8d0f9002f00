import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

describe("match history", () => {
  it("asks for credentials first and saves the typed key with the id, mode and count", async () => {
    app.backend.state.config.locale = "en";
    const page = await app.open("/match-history");
    await waitForFrame(page);
    await page.getByTestId("mh-cred-form").waitFor();
    expect(app.backend.requests("GET", "/api/match-history/matches")).toHaveLength(0);
    await page.getByRole("button", { name: "Test connection" }).click();
    await expect.poll(() => page.getByTestId("mh-cred-message").textContent()).toBe("Steam Web API Key is missing");
    await page.getByTestId("mh-key").fill("ABCDEF123");
    await page.getByTestId("mh-id").fill("76561198000000001");
    await page.getByRole("radio", { name: "Competitive" }).click();
    await page.getByLabel("Number of matches").selectOption("50");
    await page.getByTestId("mh-save").click();
    await page.getByTestId("mh-list").waitFor();
    expect(app.backend.requests("PUT", "/api/config")[0].body).toEqual({ steam_api_key: "ABCDEF123", steam_id64: "76561198000000001", match_mode: "competitive", match_count: 50 });
  });

  it("pages, filters, colours and exports the matches of a configured account", async () => {
    Object.assign(app.backend.state.config, { steam_api_key: "****F123", steam_id64: "76561198000000001" });
    const page = await app.open("/match-history");
    await waitForFrame(page);
    await page.getByTestId("mh-list").waitFor();
    expect(await page.getByTestId("mh-configured").textContent()).toContain("Key: ****F123");
    expect(await page.getByTestId("mh-profile").textContent()).toContain("<i>nova</i>");
    await expect.poll(() => page.getByTestId("mh-rating").textContent()).toBe("CS RATING\u00a019,999▼120");
    expect(await page.getByTestId("mh-rating").getAttribute("style")).toContain("rgb(255, 110, 193)");

    const rows = page.getByTestId("mh-row");
    expect(await rows.count()).toBe(20);
    expect(await page.locator('[data-match="3000003"] .mh-bar').getAttribute("style")).toContain("rgb(217, 119, 6)");
    expect(await page.locator('[data-match="3000001"] .mh-round').count()).toBe(24);
    expect(await page.locator('[data-match="3000000"] .mh-round-none').count()).toBe(12);
    const pager = page.getByTestId("mh-pagination");
    await pager.getByRole("button", { name: "3", exact: true }).click();
    await expect.poll(() => pager.textContent()).toContain("第 41–41 场，共 41 场");

    await page.getByTestId("mh-filter-result").selectOption("loss");
    await expect.poll(() => rows.count()).toBe(7);
    expect(await pager.count()).toBe(0);
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByTestId("mh-export").click()]);
    expect(download.suggestedFilename()).toBe("match_history.csv");
    const text = await (await import("node:fs/promises")).readFile((await download.path())!, "utf8");
    const lines = text.split("\n");
    expect(lines[0]).toBe("match_id,map,mode,result,score_own,score_opp,kills,deaths,assists,headshot_pct,adr,rating,played_at");
    expect(lines.slice(1).every((l) => l.split(",")[3] === "loss")).toBe(true);
    expect(lines).toHaveLength(8);
  });

  it("downloads a demo into the library and shows a failure in its row", async () => {
    Object.assign(app.backend.state.config, { steam_api_key: "****F123", steam_id64: "76561198000000001" });
    const page = await app.open("/match-history");
    await waitForFrame(page);
    const row = page.locator('[data-match="3000000"]');
    await row.waitFor();
    expect(await row.textContent()).toContain("剩余 8 天 3 小时");
    await row.getByTestId("mh-download").click();
    await row.getByRole("button", { name: "已在库中" }).waitFor();
    expect(app.backend.requests("POST", "/api/match-history/download")[0].body).toEqual({
      demo_url: "http://replay.example/730/3000000.dem.bz2",
      match_id: "3000000",
      filename: "match730_3000000.dem",
    });
    app.backend.override("POST", "/api/match-history/download", { status: 502, detail: "replay server gone", times: 1 });
    const other = page.locator('[data-match="3000001"]');
    await other.getByTestId("mh-download").click();
    await expect.poll(() => other.locator(".text-error").textContent()).toBe("replay server gone");
    expect(await page.locator('[data-match="3000009"]').getByRole("button", { name: "已过期" }).isDisabled()).toBe(true);
  });
});
