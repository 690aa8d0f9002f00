// Recording states the real backend does not reach here (it runs without the game and OBS):
// plans, batch runs, session dialogs and round compilations (the queue page's listing runs on the
// real backend).
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { roster } from "../support/fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

// Queues the three regular clips of demo 1 (a double kill, a fall death and a kill
// compilation) and opens the queue page through the sidebar, so the in-memory queue stays.
async function queueClips(page: Page) {
  await waitForFrame(page);
  await page.locator(`[data-testid="match-card"][data-demo-id="1"] input[type=checkbox]`).check();
  await page.getByTestId("selection-bar").getByRole("button").first().click();
  await page.getByTestId("highlights").waitFor();
  await page.getByTestId("clip-selection-bar").getByRole("button", { name: "全选" }).click();
  await page.getByTestId("clip-selection-bar").getByRole("button", { name: "加入队列（3）" }).click();
  await page.getByTestId("sidebar").locator('a[href="/queue"]').click();
  await page.getByTestId("queue-header").waitFor();
}

const rows = (page: Page) => page.getByTestId("queue-row").locator(".queue-row-title").allTextContents();
const toast = (page: Page) => page.getByTestId("status-toast").textContent();
const queueBody = () => app.backend.requests("POST", "/api/recording/queue")[0]?.body as Record<string, any>;

async function startSession(page: Page) {
  await page.getByTestId("start-recording").click();
  await page.getByTestId("session-start").waitFor();
}

describe("recording queue page", () => {
  it("edits one item's pacing and replays and previews its plan", async () => {
    const page = await app.open("/library");
    await queueClips(page);
    const editor = page.getByTestId("queue-task-editor");
    expect(await editor.getByTestId("inspector-title").textContent()).toBe("Double on A");
    await editor.getByTestId("pace-pre_first_sec").locator("input[type=range]").fill("6");
    await expect.poll(() => editor.getByTestId("pace-pre_first_sec").textContent()).toContain("已单独设置（默认 2 秒）");
    expect(await page.getByTestId("row-estimate").first().textContent()).toBe("~10s");
    await editor.getByTestId("pace-pre_first_sec").getByRole("button", { name: "恢复" }).click();
    expect(await page.getByTestId("row-estimate").first().textContent()).toBe("~6s");
    await editor.getByTestId("pov-victim").locator("input").check();
    await editor.getByRole("radio", { name: "每次击杀后" }).click();
    expect(await editor.getByTestId("plan-seg").allTextContents()).toEqual(["前2s", "击杀 1", "被击杀者视角 · Rook3s", "击杀 2", "被击杀者视角 · Vex3s", "后1s"]);
    // grouped replays are planned by the backend, once per distinct request
    await editor.getByRole("radio", { name: "合并回放" }).click();
    await expect.poll(() => editor.getByTestId("plan-summary").textContent()).toBe("合并回放 · 预计 ~19s");
    const plans = app.backend.requests("POST", "/api/recording/plan");
    expect(plans).toHaveLength(1);
    expect(plans[0].body).toMatchObject({ request_id: "round-preview", request_type: "highlight", options: { group_victim_replays: true, interleave_pov_pairs: false } });
    expect(await page.getByTestId("stat-playback").textContent()).toBe("1");
  });

  it("shows a failed plan with a retry for that item only", async () => {
    app.backend.override("POST", "/api/recording/plan", { status: 500, detail: "planner down", times: 1 });
    const page = await app.open("/library");
    await queueClips(page);
    const editor = page.getByTestId("queue-task-editor");
    await editor.getByTestId("pov-victim").locator("input").check();
    await editor.getByRole("radio", { name: "合并回放" }).click();
    await editor.getByTestId("plan-error").waitFor();
    expect(await page.getByTestId("stat-duration").textContent()).toBe("—");
    await editor.getByTestId("plan-error").getByRole("button", { name: "重试" }).click();
    await expect.poll(() => editor.getByTestId("plan-summary").textContent()).toContain("预计 ~19s");
    expect(await page.getByTestId("stat-duration").textContent()).toBe("~28s");
  });

  it("switches victim replays on and off for every eligible item from the session defaults", async () => {
    const page = await app.open("/library");
    await queueClips(page);
    await page.getByTestId("defaults-summary").getByRole("button", { name: "调整" }).click();
    const bulk = page.getByTestId("bulk-victim");
    expect(await bulk.textContent()).toBe("全部开启被击杀者回放 0/1");
    await bulk.click();
    expect(await bulk.textContent()).toBe("全部关闭被击杀者回放 1/1");
    expect(await page.getByTestId("bulk-killer").isDisabled()).toBe(true);
  });
});

describe("round compilations in the queue", () => {
  it("previews the chosen rounds from the backend and asks before a long hold after death", async () => {
    const page = await app.open("/library");
    await waitForFrame(page);
    await page.locator(`[data-testid="match-card"][data-demo-id="1"] input[type=checkbox]`).check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    const pack = page.getByTestId("pack-card").filter({ hasText: "回合合集" });
    await pack.getByRole("button", { name: "选择回合" }).click();
    for (const n of ["3", "7"]) await pack.getByTestId("round-picker").getByRole("button", { name: n, exact: true }).click();
    await pack.getByRole("button", { name: "加入队列（2 个回合）" }).click();
    await page.getByTestId("sidebar").locator('a[href="/queue"]').click();
    const editor = page.getByTestId("queue-task-editor");
    await expect.poll(() => editor.getByTestId("plan-seg").allTextContents()).toEqual(["第 3 回合8s", "第 7 回合8s"]);
    expect(await page.getByTestId("row-estimate").textContent()).toBe("~18.5s");
    const plan = app.backend.requests("POST", "/api/recording/plan")[0].body as Record<string, any>;
    expect(plan.rounds.map((r: { round: number }) => r.round)).toEqual([3, 7]);
    expect(await editor.getByTestId("pov-locked").textContent()).toContain("回合合集按选手视角录制，不附加回放。");
    const tail = editor.getByRole("spinbutton", { name: "阵亡后保留" });
    await tail.fill("4");
    await page.getByRole("button", { name: "仍然使用 4 秒" }).click();
    await expect.poll(() => app.backend.requests("POST", "/api/recording/plan").some((r) => (r.body as Record<string, any>).options.round_death_post_sec === 4)).toBe(true);
    await tail.fill("4.5");
    await page.getByRole("button", { name: "取消" }).click();
    await tail.blur();
    expect(await tail.inputValue()).toBe("4");
  });
});

describe("batch recording", () => {
  it("blocks the start while the player configuration waits for its restore, even when the check fails", async () => {
    app.backend.state.configBackup = { restore_required: true };
    const page = await app.open("/library");
    await queueClips(page);
    await expect.poll(() => app.backend.requests("GET", "/api/config-backup/status").length).toBeGreaterThan(0);
    app.backend.override("GET", "/api/config-backup/status", { status: 500, detail: "down" });
    await page.getByTestId("start-recording").click();
    await page.getByTestId("recording-blocked-message").waitFor();
    expect(await page.getByTestId("recording-blocked-message").textContent()).toBe("上次录制后玩家配置尚未恢复，请先一键恢复玩家配置再开始录制。");
    expect(await page.getByRole("button", { name: "去恢复玩家配置" }).count()).toBe(1);
    expect(app.backend.requests("POST", "/api/obs/config-check")).toHaveLength(0);
  });

  it("stops at an OBS that does not answer, without the session dialog", async () => {
    app.backend.override("POST", "/api/obs/config-check", { body: { connected: false } });
    const page = await app.open("/library");
    await queueClips(page);
    await page.getByTestId("start-recording").click();
    await expect.poll(() => toast(page)).toBe("无法连接 OBS，请确认 OBS 已启动并开启 WebSocket 服务。");
    expect(await page.getByTestId("session-start").count()).toBe(0);
  });

  it("saves the session settings, posts the batch and clears the queue when every clip succeeded", async () => {
    const page = await app.open("/library");
    await queueClips(page);
    await startSession(page);
    await page.getByTestId("rw-third-person").locator("input").check();
    await page.getByTestId("session-start").click();
    await page.getByTestId("recording-results").waitFor();
    const put = app.backend.requests("PUT", "/api/config").at(-1)!.body as Record<string, any>;
    expect(put.default_record_warmup.third_person_camera).toBe(true);
    const body = queueBody();
    expect(body.requests.map((r: any) => r.request_type)).toEqual(["highlight", "fail", "kill_compilation"]);
    expect(body.warmup.console_cmds).toContain("c_thirdpersonshoulder 1");
    expect(body.warmup.console_cmds.slice(0, 2)).toEqual(["cl_draw_only_deathnotices true", "mp_forcecamera 0"]);
    expect(body.pov_hud).toEqual({
      enabled: false,
      radar_mode: 0,
      teamcounter_numeric: false,
      voice_mode: "team",
      input_hud_enabled: true,
      input_hud_position: "bottom_center",
      input_hud_display_mode: "hybrid",
      input_audio_enabled: false,
      combat_stats_hud_enabled: true,
    });
    expect(body.skybox).toEqual({ id: "default" });
    expect(body.obs).toEqual({ host: "localhost", port: 4455, password: "", obs_path: "" });
    expect(await page.getByTestId("recording-result-row").count()).toBe(3);
    expect(await page.getByTestId("config-recovery").textContent()).toBe("玩家配置已恢复已检查 3 个文件，恢复 3 个。");
    expect(await page.getByTestId("stat-clips").textContent()).toBe("0");
  });

  it("keeps the queue after a partial failure and names the failure reason", async () => {
    app.backend.state.recordingResult = (_r: unknown, i: number) =>
      i === 1 ? { success: false, error: "segment failed", segment_results: [{ status: "failed", error: "OBS WebSocket closed" }] } : { success: true };
    const page = await app.open("/library");
    await queueClips(page);
    await startSession(page);
    await page.getByTestId("session-start").click();
    await page.getByTestId("recording-results").waitFor();
    expect(await page.getByTestId("recording-failure-reason").allTextContents()).toEqual(["OBS 连接中断"]);
    expect(await page.getByTestId("stat-clips").textContent()).toBe("3");
  });

  it("opens the blocked dialog for a refused start and only a notice for other failures", async () => {
    app.backend.override("POST", "/api/recording/queue", { status: 422, detail: { code: "RECORDING_GSI_NOT_READY" }, times: 1 });
    const page = await app.open("/library");
    await queueClips(page);
    await startSession(page);
    await page.getByTestId("session-start").click();
    await page.getByTestId("recording-blocked-message").waitFor();
    const dialog = page.getByTestId("recording-blocked-message").locator("xpath=ancestor::div[contains(@class,'modal-panel')]");
    expect(await dialog.locator(".modal-subtitle").textContent()).toBe("游戏状态接口未就绪");
    await dialog.getByRole("button", { name: "知道了" }).click();
    app.backend.override("POST", "/api/recording/queue", { status: 500, detail: "disk full", times: 1 });
    await startSession(page);
    await page.getByTestId("session-start").click();
    await expect.poll(() => toast(page)).toBe("批量录制失败：disk full");
    expect(await page.getByTestId("recording-blocked-message").count()).toBe(0);
  });

  it("reports a game exit with the point-of-view restore still pending", async () => {
    app.backend.state.config.experimental = { pov_enabled: true };
    app.backend.state.recordingResult = () => ({
      success: false,
      error: "cs2_exited_unexpectedly",
      recovery: { player_config_restore_verified: true, player_config_restored: true, pov_enabled: true, pov_restore_verified: true, pov_restored: false },
    });
    const page = await app.open("/library");
    await queueClips(page);
    await startSession(page);
    await page.getByTestId("session-start").click();
    await page.getByTestId("recording-blocked-message").waitFor();
    expect(await page.getByTestId("recording-blocked-message").textContent()).toBe("CS2 在录制中意外退出。第一人称视角文件尚未恢复，请在录制参数页恢复。");
    expect(await page.getByRole("heading", { name: "录制被中断" }).count()).toBe(1);
    expect(await page.getByRole("button", { name: "去恢复视角文件" }).count()).toBe(1);
    expect(await page.getByRole("button", { name: "去恢复玩家配置" }).count()).toBe(0);
  });

  it("asks the backend to abort while the batch runs and reports an idle backend", async () => {
    app.backend.override("POST", "/api/recording/queue", { delay: 1500, times: 1 });
    const page = await app.open("/library");
    await queueClips(page);
    await startSession(page);
    await page.getByTestId("session-start").click();
    await page.getByTestId("recording-abort").click();
    await expect.poll(() => page.getByTestId("recording-abort").isDisabled()).toBe(true);
    expect(app.backend.requests("POST", "/api/recording/abort")).toHaveLength(1);
    await page.getByTestId("recording-results").waitFor();
    await expect.poll(() => toast(page)).toBe("录制已中止，游戏配置已恢复。");
  });

  it("leaves the run alone when the backend says nothing is recording", async () => {
    app.backend.override("POST", "/api/recording/queue", { delay: 1200, times: 1 });
    app.backend.override("POST", "/api/recording/abort", { body: { status: "idle" } });
    const page = await app.open("/library");
    await queueClips(page);
    await startSession(page);
    await page.getByTestId("session-start").click();
    await page.getByTestId("recording-abort").click();
    await expect.poll(() => page.getByTestId("recording-progress-text").textContent()).toBe("当前没有正在进行的录制。");
    expect(await page.getByTestId("recording-abort").isDisabled()).toBe(false);
  });
});

describe("recording session dialog", () => {
  it("refuses an incomplete resolution and sends an unknown aspect ratio as none", async () => {
    app.backend.state.config.default_record_warmup = { aspect_ratio: "21:9" };
    const page = await app.open("/library");
    await queueClips(page);
    await startSession(page);
    const width = page.getByRole("textbox", { name: "宽度" });
    await width.fill("1920");
    await expect.poll(() => page.getByTestId("resolution-error").textContent()).toBe("请同时填写宽度和高度，或都留空。");
    expect(await page.getByTestId("session-start").isDisabled()).toBe(true);
    await width.fill("");
    await expect.poll(() => page.getByTestId("session-start").isDisabled()).toBe(false);
    await page.getByTestId("session-start").click();
    await page.getByTestId("recording-results").waitFor();
    expect(queueBody().warmup.aspect_ratio).toBeNull();
  });

  it("holds the start until the alias rosters are loaded and sends the aliases per demo", async () => {
    app.backend.override("POST", "/api/demo/alias-roster", { delay: 800, times: 1 });
    const page = await app.open("/library");
    await queueClips(page);
    await startSession(page);
    await page.getByRole("switch", { name: "启用别名" }).check();
    expect(await page.getByTestId("session-start").isDisabled()).toBe(true);
    const input = page.getByRole("textbox", { name: "Rook 的新名字" });
    await input.waitFor();
    await input.fill("a\tb");
    expect(await page.getByText("不能包含换行或控制字符。").count()).toBe(1);
    expect(await page.getByTestId("session-start").isDisabled()).toBe(true);
    await input.fill("Castle");
    await page.getByTestId("session-start").click();
    await page.getByTestId("recording-results").waitFor();
    const rook = roster(1).find((p) => p.name === "Rook")!;
    expect(queueBody().requests.map((r: any) => r.player_aliases)).toEqual([0, 1, 2].map(() => ({ [rook.steamid64]: "Castle" })));
  });

  it("keeps the dialog open when saving the settings fails", async () => {
    app.backend.override("PUT", "/api/config", { status: 500, detail: "read-only config" });
    const page = await app.open("/library");
    await queueClips(page);
    await startSession(page);
    await page.getByTestId("session-start").click();
    await expect.poll(() => page.getByTestId("session-status").textContent()).toBe("read-only config");
    expect(app.backend.requests("POST", "/api/recording/queue")).toHaveLength(0);
  });
});
