import { describe, expect, it } from "vitest";
import { DEFAULT_WARMUP } from "../../../lib/recording-settings/warmup";
import { countChangedSettings, readRecordingPreset, writeRecordingPreset, type RecordingPreset } from "./preset-file";

const preset = (): RecordingPreset => ({
  recording_global_pacing: { pre_first_sec: 3, max_gap_sec: 20, default_victim_pov: true },
  default_record_warmup: { ...DEFAULT_WARMUP },
  cs2_extra_launch_args: "",
  record_inject_console_lines: "",
  obs_transition_enabled: false,
  obs_transition_name: "Fade",
  obs_transition_duration_ms: 200,
  experimental_pov_enabled: false,
  recording_skybox: "default",
  recording_map_material: "default",
  recording_weather_effect: "default",
});
const file = (patch: Record<string, unknown> = {}, top: Record<string, unknown> = {}) => ({ ...writeRecordingPreset({ ...preset(), ...patch } as RecordingPreset, "2026-01-01T00:00:00.000Z"), ...top });
const read = (f: unknown) => readRecordingPreset(f, DEFAULT_WARMUP);
const rejection = (f: unknown) => {
  try {
    read(f);
    return null;
  } catch (e) {
    return [(e as Error).message, (e as { field?: string }).field];
  }
};
const warm = (w: Record<string, unknown>) => ({ default_record_warmup: w });

describe("recording preset file", () => {
  it("round-trips a written preset", () => {
    const written = file();
    expect(written).toMatchObject({ format: "cs2-quorvis-recording-preset", version: 7, exported_at: "2026-01-01T00:00:00.000Z" });
    expect(read(JSON.parse(JSON.stringify(written)))).toEqual(preset());
  });

  it.each([
    ["not an object", [], ["type", "root"]],
    ["another format", file({}, { format: "x" }), ["format", "format"]],
    ["version 8", file({}, { version: 8 }), ["version", "version"]],
    ["lead-in 25", file({ recording_global_pacing: { pre_first_sec: 25 } }), ["range", "recording_global_pacing.pre_first_sec"]],
    ["gap as text", file({ recording_global_pacing: { max_gap_sec: "9" } }), ["type", "recording_global_pacing.max_gap_sec"]],
    ["fov 130", file(warm({ fov_cs_debug: 130 })), ["range", "default_record_warmup.fov_cs_debug"]],
    ["width 0", file(warm({ resolution_width: "0" })), ["range", "default_record_warmup.resolution_width"]],
    ["boolean as number", file(warm({ tv_nochat: 1 })), ["type", "default_record_warmup.tv_nochat"]],
    ["unknown voice mode", file(warm({ pov_voice_mode: "loud" })), ["range", "default_record_warmup.pov_voice_mode"]],
    ["wax with snow", file({ recording_map_material: "waxed_reflection", recording_weather_effect: "snow" }), ["conflict", "recording_weather_effect"]],
    ["unknown skybox", file({ recording_skybox: "custom:12" }), ["range", "recording_skybox"]],
    ["duration above 10 s", file({ obs_transition_duration_ms: 10001 }), ["range", "obs_transition_duration_ms"]],
    ["missing launch text", file({ cs2_extra_launch_args: undefined }), ["type", "cs2_extra_launch_args"]],
  ])("rejects %s", (_, f, expected) => {
    expect(rejection(f)).toEqual(expected);
  });

  it("reads older versions with the lead-in cap, the legacy rain material and voice fallbacks", () => {
    const p = read(file({ recording_global_pacing: { pre_first_sec: 15 }, recording_map_material: "Rain_Puddles ", recording_weather_effect: "default", ...warm({ pov_voice_disabled: true, input_hud_display_mode: "always", pov_radar_mode: -1, resolution_width: "" }) }, { version: 1 }));
    expect([p.recording_global_pacing.pre_first_sec, p.recording_map_material, p.recording_weather_effect]).toEqual([10, "default", "rain"]);
    expect(p.default_record_warmup).toMatchObject({ pov_voice_mode: "mute", input_hud_display_mode: "hybrid", pov_radar_mode: 0, resolution_width: "" });
    expect(read(file(warm({ pov_voice_disabled: true, pov_voice_mode: "enemy" }))).default_record_warmup.pov_voice_mode).toBe("enemy");
    expect(() => read(file(warm({ anyhud: { version: 2, components: { radar: { placement: { x: 0, y: 0, scale: 2 } } } } })))).toThrow("AnyHUD 坐标或缩放超出范围");
  });
});

describe("changed settings", () => {
  it("counts differing leaves recursively", () => {
    const a = { pacing: { pre: 2, gap: 12 }, warmup: { voice: "team" }, name: "x" };
    expect(countChangedSettings(a, a)).toBe(0);
    expect(countChangedSettings({ ...a, pacing: { pre: 3, gap: 12 }, warmup: { voice: "all" } }, a)).toBe(2);
    expect(countChangedSettings({ extra: null }, {})).toBe(0);
    expect(countChangedSettings({ list: [1] }, { list: [2] })).toBe(1);
  });
});
