// The settings page on the real backend: the form as the configuration answers it (a stored
// secret comes masked and stays stored), saving and its failure, the players list, the tabs,
// search, a webhook test this backend refuses, the replay cache and the embedded recording page.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useRealApp } from "./real-app";

const OBS_SECRET = "obs-password-of-the-test";
const app = useRealApp({
  prepare: (data: string) =>
    writeFileSync(
      join(data, "cs2-quorvis.config.json"),
      JSON.stringify({ obs: { host: "localhost", port: 4455, password: OBS_SECRET, obs_path: "" }, expected_parse_players: ["Nova"], recording_global_pacing: { lead_in_s: 2 } }),
    ),
});

async function openSettings(path = "/settings", locale = "en"): Promise<Page> {
  await app.backend.call("PUT", "/api/config", { locale });
  const page = await app.open(path);
  await waitForFrame(page);
  await page.getByTestId("settings-page").waitFor();
  return page;
}

const saveBarText = (page: Page) => page.getByTestId("save-bar-text").textContent();
const puts = () => app.requests("PUT", "/api/config");

describe("settings form", () => {
  it("counts a port change and its undo, and saves the whole form with the masked secret unchanged", async () => {
    const masked = (await app.backend.call("GET", "/api/config")).obs.password;
    expect(masked).toMatch(/^\*\*\*\*/);
    const page = await openSettings("/settings?tab=video");
    const port = page.getByTestId("obs-port");
    await port.fill("4456");
    await expect.poll(() => saveBarText(page)).toBe("1 unsaved change");
    await port.fill("4455");
    await page.getByTestId("save-bar").waitFor({ state: "detached" });
    await port.fill("4457");
    expect(await page.getByTestId("obs-host").getAttribute("readonly")).not.toBeNull();
    await page.getByTestId("save-settings").click();
    await expect.poll(() => saveBarText(page)).toBe("Settings saved");
    const put = puts().at(-1)!;
    expect(put.body.obs).toEqual({ host: "localhost", port: 4457, password: masked, obs_path: "" });
    expect(put.body).toMatchObject({ montage_encoder: "auto", locale: "en", steam_cdn_assets_enabled: true, webhook: { provider: "auto", timeout_sec: 8 }, recording_global_pacing: { lead_in_s: 2 } });
    await page.getByTestId("save-bar").waitFor({ state: "detached", timeout: 4000 });
    // the backend took the port and kept the secret it holds
    const stored = (await app.backend.call("GET", "/api/config")).obs;
    expect(stored).toEqual({ host: "localhost", port: 4457, password: masked, obs_path: "" });
  });

  it("keeps the working copy and its count after a failed save", async () => {
    const page = await openSettings("/settings?tab=parse");
    await page.getByRole("radio", { name: "AI" }).click();
    await page.getByTestId("llm-base-url").fill("http://127.0.0.1:11434/v1");
    await page.getByText("A model on this computer").waitFor();
    await app.intercept(page, "PUT", "/api/config", { status: 500, detail: "config file is read-only", times: 1 });
    await page.getByTestId("save-settings").click();
    await expect.poll(() => saveBarText(page)).toBe("config file is read-only");
    await page.getByTestId("llm-api-key").fill("sk-new-key-of-the-test");
    await expect.poll(() => saveBarText(page)).toBe("3 unsaved changes");
    await page.getByTestId("save-settings").click();
    await expect.poll(() => saveBarText(page)).toBe("Settings saved");
    expect(puts().at(-1)!.body.llm).toMatchObject({ base_url: "http://127.0.0.1:11434/v1", api_key: "sk-new-key-of-the-test" });
    // stored, and answered masked from now on
    const llm = (await app.backend.call("GET", "/api/config")).llm;
    expect(llm.base_url).toBe("http://127.0.0.1:11434/v1");
    expect(llm.api_key).toMatch(/^\*\*\*\*/);
  });

  it("adds a player once, removes it again and shows the load failure instead of the form", async () => {
    const page = await openSettings("/settings?tab=parse");
    const editor = page.getByTestId("players-editor");
    for (const name of ["Quill", " Quill "]) {
      await editor.getByRole("textbox").fill(name);
      await editor.getByRole("textbox").press("Enter");
    }
    await expect.poll(() => editor.locator(".sc-chip").allTextContents()).toEqual(["Nova", "Quill"]);
    await editor.getByRole("button", { name: "Remove Nova" }).click();
    await expect.poll(() => editor.locator(".sc-chip").allTextContents()).toEqual(["Quill"]);
    await expect.poll(() => saveBarText(page)).toBe("1 unsaved change");

    await page.getByRole("link", { name: "Demo Library" }).click();
    await app.intercept(page, "GET", "/api/config", { status: 500, detail: "boom", times: 1 });
    await page.getByRole("link", { name: "Settings" }).click();
    await page.getByTestId("settings-load-failed").waitFor();
  });

  it.each([
    ["no tab", "/settings", "General"],
    ["an unknown tab", "/settings?tab=secret", "General"],
    ["the video tab", "/settings?tab=video", "Video & OBS"],
  ])("%s shows %s", async (_n, path, title) => {
    const page = await openSettings(path);
    await expect.poll(() => page.getByTestId("settings-content").locator("h1").textContent()).toBe(title);
  });

  it("a search for a webhook word hides the general sections; the test says webhooks are not offered here", async () => {
    const page = await openSettings();
    await page.getByTestId("section-interface").waitFor();
    await page.getByTestId("settings-search").fill("  WEBHOOK ");
    await page.getByTestId("section-interface").waitFor({ state: "detached" });
    expect(await page.getByTestId("settings-content").locator("section").count()).toBe(0);
    await page.getByRole("button", { name: "Notifications" }).click();
    await page.getByTestId("section-webhook").waitFor();
    await page.getByTestId("webhook-url").fill("https://hooks.example/bad");
    await page.getByRole("button", { name: "Send test message" }).click();
    await expect.poll(() => page.getByTestId("webhook-test-result").textContent()).toContain("Webhook delivery is not available in this backend.");
    // the working webhook object, as the form holds it
    expect(app.requests("POST", "/api/config/test-webhook")[0].body).toMatchObject({ url: "https://hooks.example/bad" });
  });
});

describe("a visit of every tab", () => {
  it("fails no request and logs no console error; what is not offered here is asked once and said", async () => {
    await app.backend.call("PUT", "/api/config", { locale: "en" });
    const page = await (await app.newContext({ locale: "en-US" })).newPage();
    const errors: string[] = [];
    page.on("console", (m) => void (m.type() === "error" && errors.push(m.text())));
    page.on("pageerror", (e) => errors.push(e.message));
    page.on("response", (r) => void (r.status() >= 400 && errors.push(`${r.status()} ${new URL(r.url()).pathname}`)));
    await page.goto(app.backend.url + "/settings");
    await waitForFrame(page);
    await page.getByTestId("section-interface").waitFor();
    const settled = () => app.journal.filter((c) => c.doneAt === undefined && c.path !== "/api/demos/stream").length;
    for (const tab of ["paths", "recording", "video", "parse", "webhook", "game-resources", "general"]) {
      await page.locator(`[data-tab="${tab}"]`).click();
      await expect.poll(() => new URL(page.url()).searchParams.get("tab") ?? "general").toBe(tab);
      await expect.poll(settled).toBe(0);
      if (tab === "paths") {
        expect(await page.getByTestId("demo-cache-unavailable").textContent()).toBe("Not available on this system: The demo cache is not available in this backend.");
      }
      if (tab === "game-resources") {
        // no built-in skies without the game: no empty group to open
        await page.getByTestId("game-resources").waitFor();
        expect(await page.getByTestId("skybox-group").count()).toBe(0);
      }
    }
    await page.waitForTimeout(300);
    expect(errors).toEqual([]);
    expect(app.requests("GET", "/api/demo-cache")).toHaveLength(1);
  });

  it.each([
    ["parse", "players-editor"],
    ["parse", "watch-editor"],
    ["webhook", "webhook-events"],
  ])("on the %s tab, Add says why it added nothing to %s", async (tab, editorId) => {
    const page = await openSettings(`/settings?tab=${tab}`);
    const editor = page.getByTestId(editorId);
    const refusal = page.getByTestId(`${editorId}-refusal`);
    await editor.getByRole("button", { name: "Add" }).click();
    await expect.poll(() => refusal.textContent()).toBe("Type an entry first.");
    await editor.getByRole("textbox").fill("x");
    expect(await refusal.textContent()).toBe("");
    await editor.getByRole("textbox").press("Enter");
    await editor.getByRole("textbox").fill(" x ");
    await editor.getByRole("button", { name: "Add" }).click();
    await expect.poll(() => refusal.textContent()).toBe('"x" is already in the list.');
    expect(await editor.locator(".sc-chip").allTextContents()).toContain("x");
    expect(await editor.locator(".sc-chip").filter({ hasText: /^x$/ }).count()).toBe(1);
  });
});

describe("settings storage", () => {
  it("clears the replay cache the backend wrote and says how much it freed", async () => {
    // a replay round writes the demo's replay file
    const demo = (await app.library()).find((i) => i.filename === "builder-match.dem")!;
    const ws = (await app.backend.call("POST", `/api/demos/${demo.id}/analyze`, { target_players: demo.players.map((p: { player_key: string }) => p.player_key), locale: "zh", freeze_to_death_rounds: null })).analysis_workspace;
    const round = ws.rounds[0];
    const answer = await fetch(`${app.backend.url}/api/demo/replay/binary`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ path: demo.path, map_name: ws.map_name, start_tick: round.freeze_end_tick, end_tick: round.end_tick, tick_rate: ws.tick_rate, fps: 32, pov_player_name: "", pov_steamid64: "" }),
    });
    expect(answer.status).toBe(200);
    const cache = await app.backend.call("GET", "/api/demo/replay/cache");
    expect(cache.bytes).toBeGreaterThan(0);
    const page = await openSettings("/settings?tab=paths", "zh");
    page.on("dialog", (d) => void d.accept());
    const replay = page.getByTestId("replay-cache-row");
    await replay.getByRole("button", { name: "清空" }).click();
    await expect.poll(() => replay.getByTestId("replay-cache-message").textContent()).toMatch(/^回放缓存已清空（[\d.]+ (B|KiB|MiB)）$/);
    await expect.poll(() => replay.getByRole("button", { name: "清空" }).isDisabled()).toBe(true);
    expect((await app.backend.call("GET", "/api/demo/replay/cache")).bytes).toBe(0);
  });
});

describe("recording tab", () => {
  const navSections = (page: Page) => page.locator(".settings-nav-sections .settings-nav-section").allTextContents();

  it("saves the embedded recording page from the save bar, and a later save of another tab keeps what it saved", async () => {
    await app.backend.call("PUT", "/api/config", { recording_global_pacing: { pre_first_sec: 2 } });
    const page = await openSettings("/settings?tab=recording");
    await expect.poll(() => navSections(page)).toEqual(["Pacing", "Replays", "Camera", "Point of view (experimental)", "HUD", "Output", "Launch commands"]);
    await page.getByTestId("rp-pre").locator("input").fill("4");
    await expect.poll(() => saveBarText(page)).toBe("1 unsaved change");
    await page.getByTestId("save-settings").click();
    await expect.poll(() => puts().length).toBe(1);
    expect(puts()[0].body.recording_global_pacing).toMatchObject({ pre_first_sec: 4 });
    await expect.poll(() => saveBarText(page)).toBe("Settings saved");

    await page.locator('[data-tab="video"]').click();
    await page.getByTestId("obs-port").fill("4456");
    await expect.poll(() => saveBarText(page)).toBe("1 unsaved change");
    await page.getByTestId("save-settings").click();
    await expect.poll(() => puts().length).toBe(2);
    expect(puts()[1].body.obs.port).toBe(4456);
    expect(puts()[1].body.recording_global_pacing).toMatchObject({ pre_first_sec: 4 });
    expect((await app.backend.call("GET", "/api/config")).recording_global_pacing).toMatchObject({ pre_first_sec: 4 });
  });

  it("lists only pacing and replays in the visual view; choosing one shows the list and scrolls to it", async () => {
    await app.backend.call("PUT", "/api/config", { locale: "en" });
    const page = await app.open("/settings?tab=recording", { storage: { "cs2-quorvis.recording-settings-view.v1": "visual" } });
    await waitForFrame(page);
    await page.getByTestId("hud-stage").waitFor();
    await expect.poll(() => navSections(page)).toEqual(["Pacing", "Replays"]);
    await page.locator(".settings-nav-section", { hasText: "Replays" }).click();
    await page.getByTestId("rp-pre").waitFor();
    expect(await page.getByTestId("hud-stage").count()).toBe(0);
    await expect.poll(() => navSections(page)).toHaveLength(7);
    const offset = () =>
      page.evaluate(() => document.getElementById("rp-replay")!.getBoundingClientRect().top - document.querySelector('[data-testid="settings-content"]')!.getBoundingClientRect().top);
    await expect.poll(offset).toBeCloseTo(16, 0);
    expect(await page.locator(".settings-nav-section.settings-nav-active").textContent()).toBe("Replays");
  });
});
