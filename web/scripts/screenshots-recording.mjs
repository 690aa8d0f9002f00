// Takes screenshots of the recording pages and dialogs in both languages and both themes
// against the test backend (test-results/screenshots/recording/): the queue with its
// inspector and session pacing, the session dialog in list and visual form, the results, the
// recording settings page (its own route and the settings page's recording tab) and the demo
// playback dialog with its restore status. Needs a build.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchTestBrowser } from "../tests/support/chromium.mjs";
import { startTestBackend } from "../tests/support/test-backend.mjs";

const root = fileURLToPath(new URL("..", import.meta.url));
const out = join(root, "test-results", "screenshots", "recording");
mkdirSync(out, { recursive: true });
const only = process.argv[2];

const backend = await startTestBackend({ distDir: join(root, "dist") });
const browser = await launchTestBrowser();
const done = [];

for (const lang of ["zh", "en"]) {
  for (const theme of ["dark", "light"]) {
    if (only && only !== `${lang}-${theme}`) continue;
    backend.state.config.locale = lang;
    backend.state.config.experimental = { pov_enabled: true };
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await context.addInitScript(
      ([t]) => {
        if (!sessionStorage.getItem("__seeded")) {
          localStorage.setItem("cs2-quorvis-theme", t);
          localStorage.setItem("cs2-quorvis.recording-settings-view.v1", "list");
          sessionStorage.setItem("__seeded", "1");
        }
      },
      [theme],
    );
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error("page error:", e.message));
    const name = (what) => join(out, `${what}-${lang}-${theme}.png`);
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("match-card").first().waitFor();
    await page.locator(`[data-testid="match-card"][data-demo-id="1"] input[type=checkbox]`).check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    await page.getByTestId("highlights").waitFor();
    await page.getByTestId("clip-selection-bar").getByRole("button").nth(0).click();
    await page.getByTestId("clip-selection-bar").getByRole("button").nth(2).click();
    await page.getByTestId("advanced-playback").click();
    await page.getByTestId("play-dialog").waitFor();
    await page.getByTestId("play-advanced").waitFor();
    await page.waitForTimeout(600);
    await page.screenshot({ path: name("playback") });
    await page.getByTestId("play-advanced").click();
    await page.getByTestId("restore-status").waitFor();
    await page.waitForTimeout(300);
    await page.screenshot({ path: name("playback-restore") });
    await page.getByTestId("restore-status").locator("xpath=ancestor::div[contains(@class,'modal-panel')]").getByRole("button").last().click();
    await page.getByTestId("sidebar").locator('a[href="/queue"]').click();
    await page.getByTestId("queue-header").waitFor();
    await page.waitForTimeout(800);
    await page.screenshot({ path: name("queue") });
    await page.getByTestId("queue-row").nth(1).click();
    await page.getByTestId("pov-killer").locator("input").check().catch(() => undefined);
    await page.getByTestId("defaults-summary").getByRole("button").click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: name("queue-defaults") });
    await page.getByTestId("start-recording").click();
    await page.getByTestId("session-start").waitFor();
    await page.waitForTimeout(800);
    await page.screenshot({ path: name("session") });
    const aliases = page.getByTestId("player-alias-editor");
    await aliases.getByRole("switch").check();
    await aliases.getByRole("textbox").first().waitFor();
    await aliases.getByRole("textbox").first().fill("Castle\tKeep");
    await aliases.scrollIntoViewIfNeeded();
    await page.waitForTimeout(300);
    await page.screenshot({ path: name("session-aliases") });
    await aliases.getByRole("textbox").first().fill("");
    await aliases.getByRole("switch").uncheck();
    await page.getByTestId("settings-view-switch").getByRole("radio").nth(1).click();
    await page.getByTestId("hud-stage").waitFor();
    await page.waitForTimeout(2500);
    await page.screenshot({ path: name("session-visual") });
    await page.getByTestId("edit-hud").check();
    await page.waitForTimeout(300);
    await page.screenshot({ path: name("session-visual-edit") });
    await page.getByTestId("settings-view-switch").getByRole("radio").nth(0).click();
    await page.getByTestId("session-start").click();
    await page.getByTestId("recording-results").waitFor();
    await page.waitForTimeout(800);
    await page.screenshot({ path: name("results") });
    await page.getByTestId("recording-results").locator("xpath=ancestor::div[contains(@class,'modal-panel')]").locator(".modal-footer button").last().click();
    await page.goto(`${backend.url}/params`);
    await page.getByTestId("params-page").waitFor();
    await page.waitForTimeout(800);
    await page.screenshot({ path: name("params") });
    await page.goto(`${backend.url}/settings?tab=recording`);
    await page.getByTestId("params-embedded").waitFor();
    await page.waitForTimeout(800);
    await page.screenshot({ path: name("settings-recording") });
    done.push(`${lang}/${theme}`);
    await context.close();
  }
}
await browser.close();
await backend.close();
console.log(`screenshots of ${done.join(", ")} in test-results/screenshots/recording/`);
