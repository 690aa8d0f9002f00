// The analysis workspace on the real backend, on copies of the builder's whole match: what the
// page shows is what the backend's analysis answered (match, roster, clips, round timeline,
// kills by weapon, rounds, coach and recoil reports), and the queue hand-off follows it.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { aliasedDemo, useRealApp } from "./real-app";
import { INSTALLATION } from "./real-backend.mjs";

const app = useRealApp();
const SAMPLE_PATH = join(INSTALLATION, "data/sample.dem");
type Json = Record<string, any>;

let copies = 0;
// A fresh copy of the builder's match (optionally rewritten first): a demo no earlier test analysed.
async function freshDemo(bytes: Buffer = readFileSync(SAMPLE_PATH)): Promise<Json> {
  copies += 1;
  const name = `workspace-${copies}.dem`;
  return (await app.addDemos({ [name]: bytes })).find((i) => i.filename === name)!;
}

// Loads the demo from its card and answers the analysis the page received.
async function openDemo(page: Page, demo: Json): Promise<Json> {
  await waitForFrame(page);
  const analysed = page.waitForResponse((r) => new URL(r.url()).pathname === `/api/demos/${demo.id}/analyze`);
  await page.locator(`[data-testid="match-card"][data-demo-id="${demo.id}"] input[type=checkbox]`).check();
  await page.getByTestId("selection-bar").getByRole("button").first().click();
  await page.getByTestId("view-tabs").waitFor();
  await page.getByTestId("highlights").waitFor();
  return (await analysed).json();
}

const focus = (page: Page, name: string) => page.getByTestId("roster-player").filter({ hasText: name }).first().click();
const card = (page: Page, title: string) => page.getByTestId("clip-card").filter({ hasText: title });
const toast = (page: Page) => page.getByTestId("status-toast").textContent();
const clipsOf = (answer: Json, name: string): Json[] => Object.values(answer.players as Record<string, Json>).find((p) => p.match_meta.target_player === name)!.clips;

describe("analysis workspace", () => {
  it("shows the match, the roster by team and names players as text", async () => {
    const demo = await freshDemo(aliasedDemo(SAMPLE_PATH, { "76561198000000100": "Nova<b>x</b>" }));
    const page = await app.open("/library");
    const answer = await openDemo(page, demo);
    const ws = answer.analysis_workspace;
    const summary = await page.getByTestId("match-summary").textContent();
    expect(summary).toContain("Mirage");
    expect(summary).toContain(`${ws.rounds.length} 回合`);
    expect(summary).toContain(`${ws.team_a_score} : ${ws.team_b_score}`);
    const rows = page.getByTestId("roster-player");
    expect(await rows.count()).toBe(demo.players.length);
    // the roster carries a name with markup: shown as text
    expect(await page.getByTestId("player-list").textContent()).toContain("Nova<b>x</b>");
    expect(await page.getByTestId("player-list").locator("b").count()).toBe(0);
    expect(await page.getByTestId("workspace-current").textContent()).toBe(`${demo.filename} · 1/1`);
  });

  it("queues selected clips, and locks the kills-after-death choice of a queued clip", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    const answer = await openDemo(page, demo);
    // Quill's four kills of round 3 include one made after he died
    const quill = clipsOf(answer, "Quill");
    const quad = quill.find((c) => (c.posthumous_kills ?? []).length > 0)!;
    const single = quill.find((c) => c.category === "highlight" && c !== quad)!;
    await focus(page, "Quill");
    await expect.poll(() => page.getByTestId("clip-selection-bar").textContent()).toContain(`已选 0 / ${quill.length} 个片段`);
    await card(page, quad.title).locator(".clip-title").click();
    await card(page, single.title).locator(".clip-title").click();
    await expect.poll(() => page.getByTestId("clip-selection-bar").textContent()).toContain(`已选 2 / ${quill.length} 个片段`);
    await card(page, quad.title).getByTestId("posthumous-select").selectOption("victim");
    await page.getByTestId("clip-selection-bar").getByRole("button", { name: "加入队列（2）" }).click();
    await expect.poll(() => toast(page)).toContain("已加入录制队列 2 条（当前场次）");
    expect(await page.getByTestId("queue-link").textContent()).toBe("录制队列 2 · 去录制");
    expect(await card(page, quad.title).getByRole("button", { name: "已加入" }).count()).toBe(1);
    // a queued clip's choice is locked
    expect(await card(page, quad.title).getByTestId("posthumous-select").isDisabled()).toBe(true);
    await card(page, single.title).getByRole("button", { name: "已加入" }).click();
    await expect.poll(() => page.getByTestId("queue-link").textContent()).toBe("录制队列 1 · 去录制");
  });

  it("names the player by name when queueing all of a player's fails", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    const answer = await openDemo(page, demo);
    const quill = clipsOf(answer, "Quill");
    const fails = quill.filter((c) => c.category === "fail").length;
    expect(fails).toBeGreaterThan(0);
    await focus(page, "Quill");
    const quick = page.getByTestId("quick-queue");
    await quick.getByRole("button", { name: "Quill 的全部下饭入队" }).click();
    await expect.poll(() => toast(page)).toContain(`已将 Quill 的 ${fails} 条下饭片段加入队列。`);
  });

  it("queues timeline kills once and says so the second time", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    const answer = await openDemo(page, demo);
    const timelineOf = (name: string): Json[] => Object.values(answer.players as Record<string, Json>).find((p) => p.match_meta.target_player === name)!.round_timeline;
    // Nova's first round holds two kills
    const novaFirst = timelineOf("Nova")[0];
    const kills = novaFirst.events.filter((e: Json) => e.type === "kill").length;
    expect(kills).toBe(2);
    await focus(page, "Nova");
    await page.getByRole("tab", { name: /回合时间线/ }).click();
    const round1 = page.getByTestId("timeline-round").first();
    await round1.getByRole("button", { name: "只录击杀" }).click();
    await expect.poll(() => toast(page)).toContain(`已加入 ${kills} 条时间线片段`);
    expect(await round1.getByRole("button", { name: "已入队" }).count()).toBe(kills);
    await round1.getByRole("button", { name: "只录击杀" }).click();
    await expect.poll(() => toast(page)).toContain("所选时间线事件均已在队列中。");
    await round1.getByRole("button", { name: "+ 加入本回合" }).click();
    await expect.poll(() => toast(page)).toContain("已加入本回合到录制队列");
    expect(await page.getByTestId("queue-link").textContent()).toBe(`录制队列 ${kills + 1} · 去录制`);

    // Quill's kill after his death in round 3 cannot be added until the victims' view is chosen
    const quillRound = timelineOf("Quill").findIndex((r: Json) => r.events.some((e: Json) => e.type === "kill" && e.posthumous === true));
    expect(quillRound).toBeGreaterThanOrEqual(0);
    await focus(page, "Quill");
    await page.getByRole("tab", { name: /回合时间线/ }).click();
    const round = page.getByTestId("timeline-round").nth(quillRound);
    const postRow = round.getByTestId("event-row").filter({ has: page.getByTestId("posthumous-select") });
    expect(await postRow.count()).toBe(1);
    expect(await postRow.getByRole("button", { name: "+ 加入" }).count()).toBe(0);
    await postRow.getByTestId("posthumous-select").selectOption("victim");
    await postRow.getByRole("button", { name: "+ 加入" }).click();
    await expect.poll(() => toast(page)).toContain("已加入录制队列（时间线）");
  });

  it("groups kills by weapon and queues a group as one compilation", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    const answer = await openDemo(page, demo);
    const novaKills = Object.values(answer.players as Record<string, Json>)
      .find((p) => p.match_meta.target_player === "Nova")!
      .round_timeline.flatMap((r: Json) => r.events.filter((e: Json) => e.type === "kill"));
    const weapons = new Set(novaKills.map((e: Json) => e.weapon_name ?? e.weapon));
    await focus(page, "Nova");
    await page.getByRole("tab", { name: /枪械击杀/ }).click();
    expect(await page.getByTestId("weapon-groups").textContent()).toContain(`${weapons.size} 种枪械 · ${novaKills.length} 次击杀`);
    await page.getByTestId("weapon-group").getByRole("button", { name: "+ 整组入队" }).click();
    await expect.poll(() => toast(page)).toContain("已将该枪械的全部击杀加入录制队列");
  });

  it("refuses a drop with a file that is not a demo and uploads nothing", async () => {
    const page = await app.open("/analysis");
    await waitForFrame(page);
    await page.getByTestId("upload-input").setInputFiles([
      { name: "one.dem", mimeType: "application/octet-stream", buffer: Buffer.from("PBDEMS2\0") },
      { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("x") },
    ]);
    expect(await page.getByTestId("upload-error").textContent()).toBe("无法导入：notes.txt 不是 .dem 文件。请选择后缀为 .dem 的 CS2 Demo。");
    expect(app.requests("POST", "/api/demo/upload-multiple")).toHaveLength(0);
  });

  it("loads and saves the remark, and keeps the dialog open when saving fails", async () => {
    const demo = await freshDemo();
    await app.backend.call("PATCH", `/api/demos/${demo.id}/remark`, { remark: "old note" });
    const page = await app.open("/library");
    await openDemo(page, demo);
    await page.getByTestId("remark-button").click();
    const text = page.getByTestId("remark-text");
    await expect.poll(() => text.inputValue()).toBe("old note");
    await text.fill("new note");
    await app.intercept(page, "PATCH", `/api/demos/${demo.id}/remark`, { status: 500, detail: "disk", times: 1 });
    await page.getByTestId("remark-save").click();
    await page.getByRole("alert").filter({ hasText: "保存失败" }).waitFor();
    await page.getByTestId("remark-save").click();
    await page.getByTestId("remark-text").waitFor({ state: "detached" });
    expect(app.requests("PATCH", `/api/demos/${demo.id}/remark`).map((r) => r.body)).toEqual([{ remark: "new note" }, { remark: "new note" }]);
    expect(await app.backend.call("GET", `/api/demos/${demo.id}/remark`)).toEqual({ remark: "new note" });
  });

  it("shows the overview story, opens a key round in the rounds view and filters rounds", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    const ws = (await openDemo(page, demo)).analysis_workspace;
    await page.getByRole("tab", { name: "概览" }).click();
    const story = await page.getByTestId("story-text").textContent();
    expect(story).toContain(`${ws.team_a_score}:${ws.team_b_score}`);
    expect(story).toContain(ws.team_a_score > ws.team_b_score ? ws.team_a_name : ws.team_b_name);
    await page.getByTestId("key-rounds").locator(".key-round").first().click();
    await page.getByTestId("rounds-view").waitFor();
    const total = ws.rounds.length;
    expect(await page.getByTestId("rounds-counter").textContent()).toBe(`命中 ${total} / ${total} 回合`);
    const withoutSite = ws.rounds.filter((r: Json) => !r.site);
    await page.getByTestId("filter-site").selectOption("none");
    expect(await page.getByTestId("rounds-counter").textContent()).toBe(`命中 ${withoutSite.length} / ${total} 回合`);
    // rounds without a plant cannot end in an explosion
    await page.getByTestId("filter-end").selectOption("explosion");
    expect(await page.getByTestId("rounds-counter").textContent()).toBe(`命中 0 / ${total} 回合`);
    await page.getByTestId("filter-site").selectOption("all");
    const exploded = ws.rounds.filter((r: Json) => /explode|bombed|targetbomb/i.test(String(r.end_reason)));
    expect(exploded.length).toBeGreaterThan(0);
    expect(await page.getByTestId("rounds-counter").textContent()).toBe(`命中 ${exploded.length} / ${total} 回合`);
  });

  it("shows the tactical coach report and retries a failed recoil report", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    await openDemo(page, demo);
    await page.getByRole("tab", { name: "战术教练" }).click();
    await page.getByTestId("coach-view").waitFor();
    const coach = await page.getByTestId("coach-view").textContent();
    const report = await app.backend.call("POST", "/api/demo/tactical-coach", { demo_path: demo.path, tick_rate: 64 });
    expect(coach).toContain(`de_mirage · ${report.usage.rounds_used} 回合`);
    for (const p of report.repeated_patterns) expect(coach).toContain(p.actor);
    expect(app.requests("POST", "/api/demo/tactical-coach")[0].body).toEqual({ demo_path: demo.path, tick_rate: 64 });
    await app.intercept(page, "POST", "/api/demo/recoil-pattern", { status: 500, detail: "boom", times: 1 });
    await page.getByRole("tab", { name: "压枪轨迹" }).click();
    await page.getByTestId("recoil-error").getByText("压枪轨迹加载失败").waitFor();
    await page.getByTestId("recoil-error").getByRole("button", { name: "重试" }).click();
    await page.getByTestId("recoil-chart").waitFor();
    // the first weapon's curve, 13 units a degree around the chart's centre
    const recoil = await app.backend.call("POST", "/api/demo/recoil-pattern", { demo_path: demo.path, gap_ticks: 12 });
    const curve = (Object.values(recoil.weapons)[0] as Json).curve;
    const last = curve.at(-1);
    const points = (await page.getByTestId("recoil-chart").locator("polyline").getAttribute("points"))!.split(" ");
    expect(points).toHaveLength(curve.length);
    expect(points.at(-1)).toBe(`${(180 + last.yaw * 13).toFixed(1)},${(180 + last.pitch * 13).toFixed(1)}`);
    expect(app.requests("POST", "/api/demo/recoil-pattern").map((r) => r.body)).toEqual([
      { demo_path: demo.path, gap_ticks: 12 },
      { demo_path: demo.path, gap_ticks: 12 },
    ]);
  });
});

describe("analysis cosmetics tab", () => {
  it("shows the demo's cosmetics view for the selected player and reads that player's saved plan", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    await openDemo(page, demo);
    const first = page.getByTestId("roster-player").first();
    const name = (await first.locator(".roster-player-name").textContent())!;
    await first.click();
    await page.getByRole("tab", { name: "饰品" }).click();
    await page.locator(".dc-view").waitFor();
    expect(await page.getByText("饰品视图将在饰品工坊接入后显示。").count()).toBe(0);
    const plan = await app.waitFor((r) => r.method === "GET" && r.path === `/api/demos/${demo.id}/cosmetics/custom-plan`);
    expect(plan.query.steamid).toBe(demo.players.find((p: Json) => p.name === name).steamid64);
  });
});
