// Takes screenshots of the frame, the library, every analysis view, the other pages, the montage
// studio and the clip editor (recovery prompt, editor, export settings) in both languages
// and both themes against the test backend (test-results/screenshots/). Needs a build.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchTestBrowser } from "../tests/support/chromium.mjs";
import { sniplineAsset, sniplineProjectBody } from "../tests/support/editor-fixtures.mjs";
import { startTestBackend } from "../tests/support/test-backend.mjs";

const root = fileURLToPath(new URL("..", import.meta.url));
const out = join(root, "test-results", "screenshots");
mkdirSync(out, { recursive: true });

const backend = await startTestBackend({ distDir: join(root, "dist") });
const browser = await launchTestBrowser();
const shots = [];
// Pages beyond the library and the analysis: [name, path, optional action before the shot].
const PAGE_SHOTS = [
  ["settings-general", "/settings"],
  ["settings-paths", "/settings?tab=paths"],
  ["settings-video", "/settings?tab=video", async (page) => {
    await page.getByTestId("obs-check").click();
    await page.getByTestId("obs-rows").waitFor();
  }],
  ["settings-resources", "/settings?tab=game-resources"],
  ["guide", "/"],
  ["about", "/about"],
  ["player-config", "/player-game-config"],
  ["match-history", "/match-history"],
  ["workshop-schemes", "/cosmetics-workshop"],
  ["workshop-catalog", "/cosmetics-workshop", (page) => page.getByTestId("ws-views").getByRole("radio").nth(1).click()],
  ["obs-preview", "/obs-ai-preview"],
];

for (const lang of ["zh", "en"]) {
  for (const theme of ["dark", "light"]) {
    backend.state.config.locale = lang;
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await context.addInitScript(
      ([t]) => {
        if (!sessionStorage.getItem("__seeded")) {
          localStorage.setItem("cs2-quorvis-theme", t);
          localStorage.setItem("cs2-quorvis:tarrow-settings:v1", JSON.stringify({ background: "nuke" }));
          sessionStorage.setItem("__seeded", "1");
        }
      },
      [theme],
    );
    const page = await context.newPage();
    const name = (what) => join(out, `${what}-${lang}-${theme}.png`);
    backend.override("GET", "/api/config", { status: 503, detail: "starting", times: 1 });
    await page.goto(`${backend.url}/`);
    await page.getByTestId("startup-overlay").waitFor();
    await page.screenshot({ path: name("startup") });
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    await page.screenshot({ path: name("frame") });
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("match-card").first().waitFor();
    await page.waitForTimeout(1200);
    await page.screenshot({ path: name("library") });
    await page.getByTestId("btn-pending").click();
    await page.getByTestId("ingest-row").first().waitFor();
    await page.screenshot({ path: name("ingest") });
    await page.keyboard.press("Escape");
    await page.getByTestId("ingest-dialog").locator("..").locator("..").getByRole("button").first().click().catch(() => undefined);
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("match-card").first().waitFor();
    for (const id of [1, 2, 3]) await page.locator(`[data-testid="match-card"][data-demo-id="${id}"] input[type=checkbox]`).check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    await page.getByTestId("view-tabs").waitFor();
    await page.getByTestId("highlights").waitFor();
    await page.waitForTimeout(1500);
    await page.screenshot({ path: name("analysis") });
    // every view of the workspace, by its tab position
    const views = ["highlights", "overview", "replay", "heatmap", "tactical-coach", "recoil", "rounds", "economy", "players"];
    for (const [i, view] of views.entries()) {
      if (i === 0) continue;
      await page.getByTestId("view-tabs").getByRole("tab").nth(i).click();
      await page.getByTestId(`view-${view}`).waitFor();
      await page.waitForTimeout(view === "replay" || view === "heatmap" ? 3000 : 800);
      await page.screenshot({ path: name(`analysis-${view}`) });
    }
    Object.assign(backend.state.config, { steam_api_key: "****F123", steam_id64: "76561198000000001" });
    for (const [what, path, action] of PAGE_SHOTS) {
      await page.goto(`${backend.url}${path}`);
      await page.waitForTimeout(900);
      if (action) await action(page);
      await page.screenshot({ path: name(what) });
    }
    await page.goto(`${backend.url}/montage`);
    await page.getByTestId("pool-card").first().waitFor();
    await page.locator(".montage-pool .btn").nth(2).click();
    await page.getByTestId("sequence-row").first().waitFor();
    await page.getByTestId("pool-card").first().click();
    await page.waitForTimeout(400);
    await page.screenshot({ path: name("montage") });
    await page.getByTestId("tweenforge-toggle").click();
    await page.getByTestId("tweenforge-confirm").waitFor();
    await page.screenshot({ path: name("montage-tweenforge") });
    await page.keyboard.press("Escape");
    await page.getByTestId("tweenforge-confirm").waitFor({ state: "detached" });
    backend.state.montageExportScript = ["running", "running", "running", "done"];
    await page.getByTestId("montage-export").click();
    await page.getByTestId("export-stage").waitFor();
    await page.waitForTimeout(1300);
    await page.screenshot({ path: name("montage-export") });
    await page.getByTestId("export-stage").waitFor({ state: "detached", timeout: 10_000 }).catch((e) => {
      console.log(backend.journal.filter((r) => r.path.startsWith("/api/montage")).map((r) => `${r.method} ${r.path}`));
      throw e;
    });
    await page.screenshot({ path: name("montage-export-done") });
    backend.state.montageExportScript = ["running", "done"];
    backend.state.sniplineProjects = {
      12: { id: 12, name: "Final cut", body: { schema_version: 3 }, updated_at: "2026-12-01T09:00:00" },
    };
    await page.evaluate(() => {
      localStorage.setItem("snipline:lastProjectId", "12");
      localStorage.setItem("snipline:recovery:v1:12", JSON.stringify({ version: 1, projectId: 12, projectName: "Final cut (draft)", body: { schema_version: 3 }, savedAt: 1 }));
    });
    await page.goto(`${backend.url}/snipline`);
    await page.locator('[data-snipline-region="toolbar"]').waitFor();
    await page.waitForTimeout(300);
    await page.screenshot({ path: name("snipline-recovery") });
    backend.state.sniplineAssets = [sniplineAsset(901), sniplineAsset(902, { name: "theme.mp3", kind: "audio", file_path: "D:\\Music\\theme.mp3" })];
    backend.state.sniplineProjects[12].body = sniplineProjectBody();
    await page.evaluate(() => localStorage.removeItem("snipline:recovery:v1:12"));
    await page.goto(`${backend.url}/snipline`);
    await page.locator("[data-oc-clip-id]").first().waitFor();
    await page.waitForTimeout(1200);
    await page.screenshot({ path: name("snipline-editor") });
    await page.goto(`${backend.url}/snipline/export`);
    await page.getByTestId("snipline-export-panel").waitFor();
    await page.waitForTimeout(600);
    await page.screenshot({ path: name("snipline-export") });
    shots.push(lang + "/" + theme);
    await context.close();
  }
}
await browser.close();
await backend.close();
console.log(`screenshots of ${shots.join(", ")} in test-results/screenshots/`);
