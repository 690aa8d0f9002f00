// Inspect launchers of the cosmetics pages: the backend first, then the shell command;
// and a clipboard writer that tries the shell, the browser clipboard, then a hidden field.
import { apiClient } from "../api-client";
import type { DesktopBridge } from "../desktop-bridge";
import type { InspectLaunchers } from "./inspect-link";

export function inspectViaBackend(bridge: DesktopBridge | null) {
  return async (payload: string): Promise<unknown> => {
    const hex = payload.trim();
    try {
      const { data } = await apiClient.post("cs2/inspect", { hex });
      return data;
    } catch (error) {
      if (!bridge) throw error;
      await bridge.launchCs2Inspect(hex);
      return { ok: true };
    }
  };
}

export function clipboardWriter(bridge: DesktopBridge | null, { hiddenField = true } = {}) {
  return async (text: string): Promise<void> => {
    let failure: unknown = null;
    if (bridge) {
      try {
        await bridge.writeClipboardText(text);
        return;
      } catch (error) {
        failure = error;
      }
    }
    const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
    if (clipboard?.writeText) {
      try {
        await clipboard.writeText(text);
        return;
      } catch (error) {
        failure = error;
      }
    }
    if (hiddenField && typeof document !== "undefined") {
      const field = document.createElement("textarea");
      field.value = text;
      field.setAttribute("readonly", "");
      field.style.position = "fixed";
      field.style.opacity = "0";
      document.body.appendChild(field);
      field.select();
      try {
        if (document.execCommand("copy")) return;
      } catch (error) {
        failure = error;
      } finally {
        field.remove();
      }
    }
    throw failure ?? new Error("Clipboard API unavailable");
  };
}

// The launchers the cosmetics pages use, in order: backend (then shell), the system's
// URL opener, the clipboard.
export function appInspectLaunchers(bridge: DesktopBridge | null, writeClipboardText: (text: string) => Promise<void>): InspectLaunchers {
  return {
    launchInspect: inspectViaBackend(bridge),
    openExternal: bridge ? (link) => bridge.openExternal(link) : undefined,
    writeClipboardText,
  };
}
