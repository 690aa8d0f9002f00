import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryStorage } from "../../../test-support/memory-storage";
import { readWorkshopBackground, setWorkshopBackground, WORKSHOP_BACKGROUNDS } from "./workshop-backgrounds";

const SETTINGS = "cs2-quorvis:tarrow-settings:v1";
const LEGACY = "cs2-quorvis:tarrow-background:v1";

describe("workshop background choice", () => {
  let storage: MemoryStorage;
  beforeEach(() => {
    storage = new MemoryStorage();
    Object.defineProperty(globalThis, "localStorage", { value: storage, configurable: true });
  });
  afterEach(() => {
    delete (globalThis as { localStorage?: Storage }).localStorage;
  });

  it("lists 24 maps", () => {
    expect(WORKSHOP_BACKGROUNDS).toHaveLength(24);
    expect(new Set(WORKSHOP_BACKGROUNDS.map((b) => b.value)).size).toBe(24);
  });

  it.each([
    ["settings value", { [SETTINGS]: '{"background":"nuke"}' }, "nuke"],
    ["random (empty) value", { [SETTINGS]: '{"background":""}' }, ""],
    ["no longer listed: older key", { [SETTINGS]: '{"background":"de_old"}', [LEGACY]: "vertigo" }, "vertigo"],
    ["neither valid: solid", { [SETTINGS]: '{"background":"de_old"}', [LEGACY]: "also_old" }, "solid"],
    ["broken JSON", { [SETTINGS]: "{" }, "solid"],
    ["nothing stored", {}, "solid"],
  ])("%s", (_name, stored, expected) => {
    for (const [k, v] of Object.entries(stored)) storage.setItem(k, v);
    expect(readWorkshopBackground()).toBe(expected);
  });

  it("refuses an unknown background", () => {
    expect(() => setWorkshopBackground("de_moon")).toThrow("Unknown background");
    expect(storage.getItem(SETTINGS)).toBeNull();
  });
});
