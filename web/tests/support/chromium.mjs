// Launches the system's Chromium through playwright-core: headless, fresh profile, no
// background traffic. Never downloads a browser.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

export function chromiumPath() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error("Chromium was not found on PATH; install it with scripts/install-deps.sh");
}

export const CHROMIUM_FLAGS = [
  "--headless",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// A browser for tests: each context it makes is isolated, and the browser itself runs on a
// fresh temporary profile.
export async function launchTestBrowser() {
  const args = [...CHROMIUM_FLAGS];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// A persistent context on a throw-away profile folder; close() removes the folder.
export async function launchBrowser({ viewport = { width: 1440, height: 900 }, locale = "zh-CN" } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "vantora-chromium-"));
  const args = [...CHROMIUM_FLAGS];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args,
    viewport,
    locale,
  });
  const originalClose = context.close.bind(context);
  context.close = async () => {
    await originalClose().catch(() => undefined);
    rmSync(profile, { recursive: true, force: true });
  };
  return context;
}
