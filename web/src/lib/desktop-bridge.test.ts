import { describe, expect, it } from "vitest";
import { createDesktopBridge } from "./desktop-bridge";
import type { DesktopIpc } from "./desktop-ipc";

function fakeIpc(answers: Record<string, (args?: Record<string, unknown>) => unknown> = {}) {
  const calls: { command: string; args?: Record<string, unknown> }[] = [];
  const ipc: DesktopIpc = {
    invoke: async (command, args) => {
      calls.push({ command, args });
      const answer = answers[command];
      return answer ? answer(args) : null;
    },
    listen: async () => () => undefined,
  };
  return { ipc, calls };
}

const droppedMap = () => (globalThis as unknown as { __SNIPLINE_DROPPED_FILES__?: Record<string, unknown> }).__SNIPLINE_DROPPED_FILES__;

describe("desktop bridge", () => {
  it("parks dropped files under a token while the shell resolves them, then removes the entry", async () => {
    let seen: unknown;
    const { ipc, calls } = fakeIpc({
      resolve_dropped_file_paths: (args) => {
        seen = droppedMap()?.[String(args?.token)];
        return ["C:\\a.dem"];
      },
    });
    const bridge = createDesktopBridge(ipc);
    const files = ["file-a"];
    expect(await bridge.resolveDroppedFilePaths(files)).toEqual(["C:\\a.dem"]);
    const token = String(calls[0].args?.token);
    expect(token).toMatch(/^[0-9a-z]+_1$/);
    expect(seen).toBe(files);
    expect(droppedMap()?.[token]).toBeUndefined();
    expect(Object.getPrototypeOf(droppedMap())).toBeNull();
    expect(await bridge.resolveDroppedFilePaths([])).toEqual([]);
    expect(calls).toHaveLength(1);
  });

  it("answers an empty list when the shell's answer is not a list, and still cleans up on failure", async () => {
    const odd = createDesktopBridge(fakeIpc({ resolve_dropped_file_paths: () => "C:\\a.dem" }).ipc);
    expect(await odd.resolveDroppedFilePaths(["x"])).toEqual([]);
    const failing = createDesktopBridge(fakeIpc({ resolve_dropped_file_paths: () => Promise.reject(new Error("invalid file drop token")) }).ipc);
    await expect(failing.resolveDroppedFilePaths(["x"])).rejects.toThrow("invalid file drop token");
    expect(Object.keys(droppedMap() ?? {})).toEqual([]);
  });

  it("passes a folder dialog's default path only when it is not blank and resolves '' when cancelled", async () => {
    const { ipc, calls } = fakeIpc({ "plugin:dialog|open": (args) => ((args?.options as { defaultPath?: string }).defaultPath ? "D:\\Replays" : null) });
    const bridge = createDesktopBridge(ipc);
    expect(await bridge.chooseDirectory("   ", "Pick")).toBe("");
    expect(calls[0].args?.options).toEqual({ title: "Pick", directory: true, multiple: false, defaultPath: undefined, filters: undefined });
    expect(await bridge.chooseDirectory(" D:\\Replays ")).toBe("D:\\Replays");
    expect((calls[1].args?.options as { defaultPath?: string }).defaultPath).toBe("D:\\Replays");
  });

  it("reveals only non-blank paths and never throws from the opener", async () => {
    const { ipc, calls } = fakeIpc({ "plugin:opener|reveal_item_in_dir": () => Promise.reject(new Error("denied")) });
    const bridge = createDesktopBridge(ipc);
    expect(await bridge.showItemInFolder("  ")).toBe(false);
    expect(await bridge.showItemInFolder(42)).toBe(false);
    expect(calls).toHaveLength(0);
    expect(await bridge.showItemInFolder(" C:\\a.dem ")).toBe(false);
    expect(calls[0].args).toEqual({ paths: ["C:\\a.dem"] });
  });

  it("sends empty texts for absent clipboard text and inspect payloads", async () => {
    const { ipc, calls } = fakeIpc();
    const bridge = createDesktopBridge(ipc);
    await bridge.writeClipboardText();
    await bridge.launchCs2Inspect();
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ["plugin:clipboard-manager|write_text", { text: "" }],
      ["launch_cs2_inspect", { hex: "" }],
    ]);
  });
});
