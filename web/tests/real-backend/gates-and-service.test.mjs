// The built interface on the real backend where something the user needs is missing: the
// montage studio on a system without FFmpeg leaves the navigation usable and says what to do;
// a backend that stops is named as such, not blamed on the demos.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";
import { realBackendSuite } from "./real-backend.mjs";

const SMALLEST = { width: 1100, height: 700 };

// Whether the point at the centre of the locator's box hits the element itself (nothing covers it).
const reachable = (locator) =>
  locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
  });

describe("the montage studio on a system without FFmpeg", () => {
  // A search path without FFmpeg: the backend finds none.
  const emptyPath = mkdtempSync(join(tmpdir(), "vantora-no-ffmpeg-"));
  const suite = realBackendSuite({ env: { PATH: emptyPath }, library: false });
  after(() => rmSync(emptyPath, { recursive: true, force: true }));

  it("covers the studio only, closes like a dialog and leaves a way forward", async () => {
    const { backend, browser } = suite;
    const check = await backend.call("GET", "/api/config/ffmpeg-check");
    assert.equal(check.ok, false, "the backend finds no FFmpeg on this path");
    const context = await browser.newContext({ locale: "en-US", viewport: SMALLEST });
    const page = await context.newPage();
    await page.goto(`${backend.url}/montage`);
    const gate = page.getByRole("dialog", { name: "FFmpeg required" });
    await gate.waitFor();
    assert.match(await gate.textContent(), /FFmpeg is not installed \(Debian: apt-get install ffmpeg\)/, "it says how to get FFmpeg here");
    // The download this installation does not offer is said so, with what to install, without a button.
    const download = gate.getByTestId("ffmpeg-download-unavailable");
    await download.waitFor();
    assert.equal(await download.textContent(), "FFmpeg is not downloaded here: install Debian's ffmpeg package.");
    assert.equal(await gate.getByRole("button", { name: /Download/ }).count(), 0);

    // The sidebar and the title bar stay usable beside it.
    const library = page.getByTestId("sidebar").getByRole("link", { name: "Demo Library" });
    assert.ok(await reachable(library), "the sidebar is not covered");
    const backdrop = await page.getByTestId("ffmpeg-required").boundingBox();
    const sidebar = await page.getByTestId("sidebar").boundingBox();
    assert.ok(backdrop.x >= sidebar.x + sidebar.width - 1, "the gate lies beside the sidebar");

    await page.keyboard.press("Escape");
    await gate.waitFor({ state: "detached" });
    const note = page.getByTestId("ffmpeg-gate-note");
    await note.waitFor();
    for (const name of ["Check again", "Open settings"]) assert.equal(await note.getByRole("button", { name }).count(), 1, name);
    await note.getByRole("button", { name: "Details" }).click();
    await gate.waitFor();
    await page.locator('[data-testid="ffmpeg-required"]').click({ position: { x: 5, y: 5 } });  // the backdrop
    await gate.waitFor({ state: "detached" });

    await library.click();
    await page.waitForURL(/\/library$/);
    await context.close();
  });
});

describe("a backend that stops while the page is open", () => {
  const suite = realBackendSuite();

  it("says the analysis service is not running, for a scan and for an analysis", async () => {
    const { backend, browser } = suite;
    const context = await browser.newContext({ locale: "en-US", viewport: SMALLEST });
    const page = await context.newPage();
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    await page.getByTestId("match-card").first().waitFor();
    await backend.kill();

    await page.getByRole("button", { name: "Scan" }).click();
    const toast = page.getByTestId("status-toast");
    await toast.filter({ hasText: "not running" }).waitFor();
    assert.match(await toast.textContent(), /The analysis service is not running\./);
    assert.doesNotMatch(await toast.textContent(), /Network Error/);

    await page.getByTestId("match-card").first().getByRole("button", { name: "Analyze" }).click();
    const said = page.getByText("The analysis service is not running.").first();
    await said.waitFor({ timeout: 30_000 });
    assert.equal(await page.getByText("could not be analyzed").count(), 0, "no verdict on a demo that was never analyzed");
    await context.close();
  });
});
