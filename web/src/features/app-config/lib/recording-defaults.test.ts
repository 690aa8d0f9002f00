import { describe, expect, it } from "vitest";
import { commonParamsBody, readRecordingDefaults, readSharedConfig } from "./recording-defaults";

describe("configuration loading", () => {
  it.each([
    ["legacy puddles in other case with a blank", { recording_map_material: " Rain_Puddles " }, { recordingMapMaterial: "default", recordingWeatherEffect: "rain" }],
    ["material with weather", { recording_map_material: "WAXED_REFLECTION", recording_weather_effect: " Snow" }, { recordingMapMaterial: "waxed_reflection", recordingWeatherEffect: "snow" }],
    ["unknown material and weather", { recording_map_material: "marble", recording_weather_effect: "hail" }, { recordingMapMaterial: "default", recordingWeatherEffect: "default" }],
    ["weather alone", { recording_weather_effect: "STORM" }, { recordingWeatherEffect: "storm" }],
    ["custom skybox of 31 digits", { recording_skybox: `custom:${"a".repeat(31)}` }, { recordingSkybox: "default" }],
    ["custom skybox of 32 digits", { recording_skybox: `custom:${"0123456789abcdef".repeat(2)}` }, { recordingSkybox: `custom:${"0123456789abcdef".repeat(2)}` }],
    ["custom skybox in upper case", { recording_skybox: `custom:${"A".repeat(32)}` }, { recordingSkybox: "default" }],
    ["built-in skybox", { recording_skybox: "cartoon10" }, { recordingSkybox: "cartoon10" }],
    ["unknown skybox", { recording_skybox: "cartoon11" }, { recordingSkybox: "default" }],
  ])("%s", (_name, config, expected) => {
    expect(readRecordingDefaults(config as Record<string, unknown>)).toMatchObject(expected);
  });

  it("turns a list or a missing warm-up default into an empty object and ignores wrong types", () => {
    const d = readRecordingDefaults({ default_record_warmup: [1], obs_transition_duration_ms: "5", cs2_extra_launch_args: 3 });
    expect(d.savedRecordWarmupDefaults).toEqual({});
    expect(d.obsTransitionDurationMs).toBeUndefined();
    expect(d.cs2ExtraLaunchArgs).toBeUndefined();
  });

  it("never keeps the OBS password in shared state", () => {
    expect(readSharedConfig({ obs: { host: "h", port: 1, password: "****abc" } }).obsConfig).toEqual({ host: "h", port: 1, password: "", obs_path: "" });
    expect(readSharedConfig({ demo_watch_scan_depth: 2.5 }).demoWatchScanDepth).toBeUndefined();
  });
});

describe("saving the common parameters", () => {
  it.each([
    [0, 100],
    [undefined, 100],
    ["abc", 100],
    [250, 250],
  ])("transition duration %s is sent as %i", (given, sent) => {
    expect(commonParamsBody({ obs_transition_duration_ms: given }, {}, {}).obs_transition_duration_ms).toBe(sent);
  });

  it("overlays the saved warm-up defaults and falls back to the preset pacing", () => {
    const body = commonParamsBody({ default_record_warmup: { b: 2 }, recording_skybox: "nope", experimental_pov_enabled: 1 }, { a: 1, b: 1 }, { lead: 3 });
    expect(body).toMatchObject({
      default_record_warmup: { a: 1, b: 2 },
      recording_global_pacing: { lead: 3 },
      obs_transition_name: "Fade",
      cs2_extra_launch_args: "",
      recording_skybox: "default",
      experimental: { pov_enabled: true },
    });
  });
});
