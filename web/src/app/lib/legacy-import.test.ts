import { describe, expect, it } from "vitest";
import { MemoryStorage } from "../../test-support/memory-storage";
import { importLegacyUiState } from "./legacy-import";

const state = (localStorage: unknown, version: unknown = 1) => ({ version, local_storage: localStorage });

async function runImport(answer: unknown, existing: Record<string, string> = {}) {
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(existing)) storage.setItem(k, v);
  await importLegacyUiState({ readLegacyUiState: async () => answer }, storage);
  return Object.fromEntries(Array.from({ length: storage.length }, (_, i) => [storage.key(i)!, storage.getItem(storage.key(i)!)!]));
}

describe("legacy preference import", () => {
  it("copies the known keys and recovery copies, from a text or an object", async () => {
    const entries = {
      "cs2-quorvis-theme": "light",
      "snipline:panelLayout": "{}",
      "snipline:lastProjectId": "p1",
      "snipline:recovery:v1:p1": "{\"x\":1}",
      "snipline:other": "no",
      "cs2-quorvis.locale": "en",
      "cs2-quorvis:sidebar-layout-v2": 5,
    };
    const expected = {
      "cs2-quorvis-theme": "light",
      "snipline:panelLayout": "{}",
      "snipline:lastProjectId": "p1",
      "snipline:recovery:v1:p1": "{\"x\":1}",
    };
    expect(await runImport(state(entries))).toEqual(expected);
    expect(await runImport(JSON.stringify(state(entries)))).toEqual(expected);
  });

  it("never overwrites a key already present", async () => {
    expect(await runImport(state({ "cs2-quorvis-theme": "light" }), { "cs2-quorvis-theme": "dark" })).toEqual({ "cs2-quorvis-theme": "dark" });
  });

  it.each([
    ["version 2", state({ "cs2-quorvis-theme": "light" }, 2)],
    ["local_storage as a list of pairs", state([["cs2-quorvis-theme", "light"]])],
    ["unparsable text", "{not json"],
    ["null", null],
  ])("imports nothing from %s", async (_name, answer) => {
    expect(await runImport(answer)).toEqual({});
  });

  it("stays silent when the shell command or the storage fails", async () => {
    await expect(importLegacyUiState({ readLegacyUiState: async () => Promise.reject(new Error("no file")) }, new MemoryStorage())).resolves.toBeUndefined();
    await expect(importLegacyUiState({ readLegacyUiState: async () => state({ "cs2-quorvis-theme": "light" }) }, new MemoryStorage(true))).resolves.toBeUndefined();
  });
});
