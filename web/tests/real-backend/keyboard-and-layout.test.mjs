// The built interface on the real backend as a keyboard user meets it, in the smallest window
// (1100 × 700): the library's remove dialog and one analysis without the mouse, every view's
// content in sight once its tab is chosen, a library that asks for nothing missing, and the
// recording start this installation does not offer, off with the backend's reason.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchTestBrowser } from "../support/chromium.mjs";
import { startRealBackend } from "./real-backend.mjs";

const SMALLEST = { width: 1100, height: 700 };
const ANALYSIS_CALL = /\/api\/(demos\/\d+\/analyze|demo\/parse-multi)$/;

// What has the keyboard focus: its accessible label or text, whether a dialog holds it, and
// whether it shows a focus ring.
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { label: "", inDialog: false, ring: false };
    const style = getComputedStyle(el);
    const wrapper = el.closest(".search-field");
    const ringOf = (s) => s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 1;
    return {
      label: el.getAttribute("aria-label") || el.textContent.trim(),
      role: el.getAttribute("role") || el.tagName.toLowerCase(),
      type: el.getAttribute("type") || "",
      inDialog: Boolean(el.closest('[role="dialog"]')),
      ring: ringOf(style) || (wrapper !== null && ringOf(getComputedStyle(wrapper))),
      selected: el.getAttribute("aria-selected"),
      inViews: Boolean(el.closest('[data-testid="view-tabs"]')),
    };
  });

// The faces of the interface's two families that its visible text asks for (family and weight)
// and are not among the faces the page loaded: text asking for one of those falls back to
// another face.
const missingFaces = (page) =>
  page.evaluate(async () => {
    await document.fonts.ready;
    const loaded = new Set([...document.fonts].filter((f) => f.status === "loaded").map((f) => `${f.family.replace(/"/g, "")} ${f.weight}`));
    const asked = new Set();
    for (const el of document.querySelectorAll("body *")) {
      if (![...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim())) continue;
      const style = getComputedStyle(el);
      const family = style.fontFamily.split(",")[0].trim().replace(/"/g, "");
      if (family === "Inter" || family === "JetBrains Mono") asked.add(`${family} ${style.fontWeight}`);
    }
    return { missing: [...asked].filter((face) => !loaded.has(face)), asked: [...asked] };
  });

// Presses Tab until the focused control matches, at most `limit` times.
async function tabTo(page, matches, limit = 80) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press("Tab");
    const now = await focused(page);
    if (matches(now)) return now;
  }
  assert.fail("the keyboard never reached the control");
}

describe("the interface from the keyboard, in the smallest window, on the real backend", () => {
  let backend;
  let browser;
  let context;
  let page;
  const failedRequests = [];

  before(async () => {
    backend = await startRealBackend();
    browser = await launchTestBrowser();
    context = await browser.newContext({ locale: "en-US", viewport: SMALLEST });
    page = await context.newPage();
    page.on("response", (r) => {
      if (r.status() === 404) failedRequests.push(`${r.request().method()} ${new URL(r.url()).pathname}`);
    });
    page.on("pageerror", (e) => console.error("page error:", e.message));
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="match-card"]').length === n, backend.demos.length);
  });
  after(async () => {
    await context?.close();
    await browser?.close();
    await backend?.close();
  });

  it("asks the library for nothing that is not there", async () => {
    // Every card's picture is asked for once the cards are in sight.
    for (const card of await page.getByTestId("match-card").all()) await card.scrollIntoViewIfNeeded();
    await page.waitForLoadState("networkidle");
    assert.deepEqual(failedRequests, []);
    const faces = await missingFaces(page);
    assert.ok(faces.asked.some((f) => f.startsWith("JetBrains Mono")), "the cards' numbers ask for the monospace face");
    assert.deepEqual(faces.missing, [], "every face the library's text asks for is loaded");
  });

  it("shows an empty date filter as empty, and a date field once it is used", async () => {
    const from = page.getByTestId("filter-date-from");
    assert.deepEqual(await from.evaluate((el) => [el.type, el.value, el.placeholder]), ["text", "", "From date"]);
    await from.focus();
    assert.equal(await from.evaluate((el) => el.type), "date");
    await from.fill("2024-03-01");
    await page.getByTestId("library-search").focus();
    assert.deepEqual(await from.evaluate((el) => [el.type, el.value]), ["date", "2024-03-01"]);
    await from.fill("");
    await page.getByTestId("library-search").focus();
    assert.equal(await from.evaluate((el) => el.type), "text");
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="match-card"]').length === n, backend.demos.length);
  });

  it("walks the remove dialog with the keyboard: focus moves in and stays, Escape closes it, focus returns", async () => {
    await page.locator("body").focus();
    const search = await tabTo(page, (f) => f.label === "Search file name, path, player or map");
    assert.ok(search.ring, "the search field shows a focus ring");
    const box = await tabTo(page, (f) => f.type === "checkbox");
    assert.ok(box.ring, "a card's checkbox shows a focus ring");
    const remove = await tabTo(page, (f) => f.label === "Remove from library");
    assert.ok(remove.ring, "the delete button shows a focus ring");

    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Remove demo" });
    await dialog.waitFor();
    assert.equal(await dialog.getAttribute("aria-modal"), "true");
    let now = await focused(page);
    assert.ok(now.inDialog && now.label === "Cancel", `focus moved into the dialog, onto its safe choice (${now.label})`);
    const seen = new Set();
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press(i < 3 ? "Tab" : "Shift+Tab");
      now = await focused(page);
      assert.ok(now.inDialog, `Tab ${i + 1} stays in the dialog (${now.label})`);
      seen.add(now.label);
    }
    assert.ok(seen.size >= 2, "Tab moves between the dialog's controls");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    now = await focused(page);
    assert.equal(now.label, "Remove from library", "focus returns to the control that opened the dialog");
    assert.equal(await page.getByTestId("match-card").count(), backend.demos.length, "nothing was removed");
  });

  it("opens one analysis from the keyboard and moves through its views with the arrow keys", async () => {
    const builder = page.locator('[data-testid="match-card"]', { hasText: "builder-match" });
    await builder.getByRole("button", { name: "Analyze" }).focus();
    const answered = page.waitForResponse((r) => ANALYSIS_CALL.test(new URL(r.url()).pathname), { timeout: 240_000 });
    await page.keyboard.press("Enter");
    assert.equal((await answered).status(), 200);
    await page.getByTestId("view-tabs").waitFor({ timeout: 240_000 });

    const tab = await tabTo(page, (f) => f.role === "tab" && f.selected === "true");
    assert.equal(tab.label, "Highlights & Recording");
    assert.ok(tab.ring, "the chosen view's tab shows a focus ring");
    const views = await page.getByTestId("view-tabs").getByRole("tab").allTextContents();
    const steps = [
      ["ArrowRight", views[1]],
      ["ArrowRight", views[2]],
      ["ArrowLeft", views[1]],
      ["End", views[views.length - 1]],
      ["ArrowRight", views[0]],
      ["ArrowLeft", views[views.length - 1]],
      ["Home", views[0]],
    ];
    for (const [key, view] of steps) {
      await page.keyboard.press(key);
      const now = await focused(page);
      assert.equal(now.label, view, `${key} moves to ${view}`);
      assert.equal(now.selected, "true", `${key} chooses ${view}`);
      const shown = await page.getByRole("tabpanel").getAttribute("aria-labelledby");
      assert.equal(await page.locator(`#${shown}`).textContent(), view, `the panel shows ${view}`);
    }
    // Only the chosen tab takes part in Tab: the next Tab leaves the bar.
    await page.keyboard.press("Tab");
    assert.equal((await focused(page)).inViews, false);
  });

  it("asks before a dialog holding an unsaved edit closes on Escape", async () => {
    await page.getByTestId("remark-button").focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Note" });
    await dialog.waitFor();
    await page.waitForFunction(() => !document.querySelector('[data-testid="remark-text"]')?.disabled);
    await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "remark-text");
    await page.keyboard.type("first round eco");
    const questions = [];
    page.once("dialog", (d) => {
      questions.push(d.message());
      void d.dismiss();
    });
    await page.keyboard.press("Escape");
    await page.waitForTimeout(200);
    assert.deepEqual(questions, ["Discard the unsaved note?"]);
    assert.equal(await dialog.count(), 1, "kept when the user says no");
    page.once("dialog", (d) => void d.accept());
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal((await focused(page)).label.trim(), "Note");
  });

  it("shows each view's content in the window once its tab is chosen", async () => {
    const tabs = page.getByTestId("view-tabs").getByRole("tab");
    for (let i = (await tabs.count()) - 1; i >= 0; i--) {
      // The page scrolled to its end first: the worst place to choose a view from.
      await page.getByTestId("app-workspace").evaluate((el) => el.scrollTo(0, el.scrollHeight));
      const name = await tabs.nth(i).textContent();
      await tabs.nth(i).click();
      const place = await page.getByRole("tabpanel").evaluate((el) => {
        const r = el.getBoundingClientRect();
        const bar = document.querySelector('[data-testid="view-tabs"]').getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, barTop: bar.top, height: window.innerHeight };
      });
      assert.ok(place.top >= 0 && place.top < place.height - 120, `${name}: its content starts in sight (${place.top} of ${place.height})`);
      assert.ok(place.barTop >= 0, `${name}: its tab bar stays in sight`);
    }
    assert.deepEqual((await missingFaces(page)).missing, [], "every face the views' text asks for is loaded");
    // Both columns at this size: the players beside the views, not above them.
    const columns = await page.locator(".analysis-grid").evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(" ").length);
    assert.equal(columns, 2);
  });

  it("keeps the recording start off with the backend's reason from the start", async () => {
    await page.getByTestId("view-tabs").getByRole("tab", { name: "Highlights & Recording" }).click();
    const add = page.getByTestId("quick-queue").getByRole("button", { disabled: false }).first();
    await add.click();
    await page.getByRole("link", { name: /^Recording Queue/ }).click();
    const start = page.getByTestId("start-recording");
    const note = page.getByTestId("recording-unavailable");
    await note.waitFor();
    assert.equal(await note.textContent(), "Not available on this system: OBS is not available to this backend.");
    assert.ok(await start.isDisabled(), "the start is off before it was pressed: this installation offers no recording");
    // The notice covers no control: each of the dock's buttons is what its centre hits.
    for (const button of await page.getByTestId("queue-dock").getByRole("button").all()) {
      const hit = await button.evaluate((el) => {
        const r = el.getBoundingClientRect();
        return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
      });
      assert.ok(hit, `${await button.textContent()} is not covered`);
    }
  });
});
