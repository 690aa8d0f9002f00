import { describe, expect, it } from "vitest";
import { buildConfigPayload, changeCount, getAtPath, rebaseUnchanged, setAtPath } from "./config-payload";
import { resolveTab } from "./tabs";

describe("settings form model", () => {
  it("fills every default and keeps members it does not know", () => {
    const p = buildConfigPayload({ recording_global_pacing: { lead_in_s: 2 }, steam_cdn_assets_enabled: undefined, llm: { base_url: "" } });
    expect(p).toMatchObject({
      montage_encoder: "auto",
      locale: "auto",
      steam_cdn_assets_enabled: true,
      match_mode: "premier",
      match_count: 20,
      demo_watch_paths: [],
      obs: { host: "localhost", port: 4455, password: "", obs_path: "" },
      llm: { base_url: null, model: "", api_key: "", provider: "" },
      webhook: { enabled: false, url: "", events: [], provider: "auto", timeout_sec: 8 },
      recording_global_pacing: { lead_in_s: 2 },
    });
    expect(buildConfigPayload({ steam_cdn_assets_enabled: false }).steam_cdn_assets_enabled).toBe(false);
  });

  it("sends a masked secret back unchanged", () => {
    const p = buildConfigPayload({ obs: { password: "****cret" }, steam_api_key: "****abcd", llm: { api_key: "****k" } });
    expect([p.obs.password, p.steam_api_key, p.llm.api_key]).toEqual(["****cret", "****abcd", "****k"]);
  });

  it("counts changed leaves; a change and its undo give 1 then 0", () => {
    const saved = { obs: { port: 4455 } };
    const changed = setAtPath(saved, "obs.port", 4456);
    expect(changeCount(changed, saved)).toBe(1);
    expect(changeCount(setAtPath(changed, "obs.port", 4455), saved)).toBe(0);
    expect(saved.obs.port).toBe(4455);
    const two = setAtPath(setAtPath(saved, "webhook.events", ["done"]), "ai_mode", true);
    expect(changeCount(two, saved)).toBe(2);
  });

  it("takes another page's saved values without losing this page's unsaved edits", () => {
    const saved = { obs: { port: 4455 }, recording_global_pacing: { pre_first_sec: 2 }, locale: "zh" };
    const working = setAtPath(saved, "obs.port", 4456);
    const fresh = { obs: { port: 4455 }, recording_global_pacing: { pre_first_sec: 4 }, locale: "zh", default_record_warmup: { tv_nochat: true } };
    const next = rebaseUnchanged(working, saved, fresh);
    expect(next.working).toEqual({ obs: { port: 4456 }, recording_global_pacing: { pre_first_sec: 4 }, locale: "zh", default_record_warmup: { tv_nochat: true } });
    expect(next.saved).toEqual(fresh);
    expect(changeCount(next.working, next.saved)).toBe(1);
  });

  it("treats missing and null as equal and a default as no change", () => {
    expect(changeCount({ llm: { base_url: null }, extra: null }, { llm: {} })).toBe(0);
    expect(changeCount({ locale: "auto" }, {})).toBe(0);
    expect(changeCount(null, {})).toBe(0);
  });

  it("reads and writes dotted paths", () => {
    const c = setAtPath({ a: 1 }, "webhook.timeout_sec", 12);
    expect(getAtPath(c, "webhook.timeout_sec")).toBe(12);
    expect(getAtPath(c, "a.b")).toBeUndefined();
  });

  it.each([
    [null, "general"],
    ["nope", "general"],
    ["video", "video"],
    ["game-resources", "game-resources"],
  ])("tab %s shows %s", (value, tab) => {
    expect(resolveTab(value)).toBe(tab);
  });
});
