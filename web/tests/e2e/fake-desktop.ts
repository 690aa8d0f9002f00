// A stand-in for the desktop shell's page channel, injected before the page's scripts.
// It records every command in window.__ipcCalls; the update found by the check is set
// with `update` (null: none), and a download waits for window.__releaseDownload().
import type { Page } from "playwright-core";
import type { Backend } from "./harness";

export interface FakeDesktopOptions {
  update?: { version: string; body?: string; rawJson?: Record<string, unknown> } | null;
  legacyState?: unknown;
}

export function fakeDesktopScript({ update = null, legacyState = null }: FakeDesktopOptions = {}): string {
  return `(() => {
    const calls = [];
    window.__ipcCalls = calls;
    let release;
    const downloadDone = new Promise((r) => (release = r));
    window.__releaseDownload = () => release();
    const update = ${JSON.stringify(update)};
    const legacy = ${JSON.stringify(legacyState)};
    window.__CS2_DESKTOP_IPC__ = {
      async invoke(command, args) {
        calls.push(command);
        switch (command) {
          case "plugin:app|version": return "2.9.2";
          case "plugin:window|is_maximized": return false;
          case "plugin:updater|check": return update ? { rid: 7, ...update } : null;
          case "plugin:updater|download":
            args.onEvent({ event: "Started", data: { contentLength: 1000 } });
            args.onEvent({ event: "Progress", data: { chunkLength: 400 } });
            await downloadDone;
            args.onEvent({ event: "Progress", data: { chunkLength: 600 } });
            args.onEvent({ event: "Finished" });
            return null;
          case "read_legacy_ui_state": return legacy;
          default: return null;
        }
      },
      async listen() { return () => {}; },
    };
  })();`;
}

// The desktop build talks to the backend at 127.0.0.1:19871; forward those requests to the
// test backend, answering the cross-origin checks.
export async function routeDesktopBackend(page: Page, backend: Backend): Promise<void> {
  await page.route("http://127.0.0.1:19871/**", async (route) => {
    const cors = {
      "access-control-allow-origin": "*",
      "access-control-allow-headers": "*",
      "access-control-allow-methods": "GET,POST,PUT,PATCH,DELETE,OPTIONS",
    };
    if (route.request().method() === "OPTIONS") {
      await route.fulfill({ status: 204, headers: cors });
      return;
    }
    const url = route.request().url().replace("http://127.0.0.1:19871", backend.url);
    try {
      if (new URL(url).pathname === "/api/demos/stream") {
        // the endless stream cannot be forwarded; it answers once and closes
        await route.fulfill({ status: 200, headers: { ...cors, "content-type": "text/event-stream" }, body: ": connected\n\n" });
        return;
      }
      const response = await route.fetch({ url });
      await route.fulfill({ response, headers: { ...response.headers(), ...cors } });
    } catch {
      // the page went away while the request was forwarded
    }
  });
}

export const ipcCalls = (page: Page) => page.evaluate(() => (window as unknown as { __ipcCalls: string[] }).__ipcCalls);
