import { describe, expect, it, vi } from "vitest";
import { validateAnyHudLayout } from "./anyhud";
import { applyMapAppearance, builtinSkyboxOptions, groupSkyboxes, skyboxDisplayName, skyboxPreviewUrl, sortSkyboxes } from "./map-appearance";
import { buildConsoleCommands, splitSessionOutput, THIRD_PERSON_COMMANDS } from "./session-output";
import { DEFAULT_WARMUP, normalizeWarmup, validateResolution, warmupFromSaved } from "./warmup";

describe("resolution check", () => {
  it.each([
    ["1280", "1024", "4:3", null],
    ["1920", "1200", "16:10", null],
    ["", "", "", null],
    ["1280", "720", "16:10", "record.validResolutionMismatch"],
    ["", "", "16:9", "record.validResolutionNeedsBothWhenAr"],
    ["1920", "", "16:9", "record.validResolutionBothOrNone"],
    ["1920", "1080", "", "record.validResolutionNeedsAr"],
    ["1920", "1080", "21:9", "record.validResolutionNeedsAr"],
    ["abc", "1080", "16:9", "record.validResolutionNaN"],
    ["0", "1080", "16:9", "record.validResolutionPositive"],
  ])("%s × %s at %s", (w, h, ar, key) => {
    const result = validateResolution({ resolution_width: w, resolution_height: h, aspect_ratio: ar });
    expect(result.ok ? null : result.messageKey).toBe(key);
  });

  it("names the sizes and the aspect of a mismatch", () => {
    expect(validateResolution({ resolution_width: "1280", resolution_height: "720", aspect_ratio: "16:10" })).toEqual({
      ok: false,
      messageKey: "record.validResolutionMismatch",
      messageParams: { w: 1280, h: 720, ar: "16:10" },
    });
  });
});

describe("warm-up", () => {
  it("normalises stored values the way they are sent", () => {
    const w = normalizeWarmup({ ...DEFAULT_WARMUP, apply_fov: true, fov_cs_debug: "100" as never, spec_show_xray: "1" as never, hide_clan_tags: undefined, resolution_width: null as never, pov_voice_mode: "x" as never, pov_voice_disabled: true, input_hud_position: " WEAPON_RIGHT " as never, apply_spectator_flashbang_opacity: true, spectator_flashbang_opacity: 3 });
    expect(w).toMatchObject({ apply_fov: false, fov_cs_debug: 90, spec_show_xray: true, hide_clan_tags: true, resolution_width: "", pov_voice_mode: "mute", input_hud_position: "weapon_right", spectator_flashbang_opacity: 1 });
    expect("pov_voice_disabled" in w).toBe(false);
  });

  it("starts a form from the saved keys it knows, with the legacy voice flag", () => {
    const w = warmupFromSaved({ tv_nochat: false, resolution_width: 1920, pov_voice_disabled: true, unknown_key: 1, pov_radar_mode: -1 });
    expect([w.tv_nochat, w.resolution_width, w.pov_voice_mode, w.pov_radar_mode, "unknown_key" in w]).toEqual([false, "1920", "mute", 0, false]);
  });
});

describe("console commands", () => {
  it("lists the commands in order, with third person, clan tags and the point-of-view flash", () => {
    const cmds = buildConsoleCommands({ ...DEFAULT_WARMUP, hide_clan_tags: undefined, third_person_camera: true, experimental_pov_enabled: true });
    expect(cmds.slice(0, 9)).toEqual([
      "cl_draw_only_deathnotices true",
      "mp_forcecamera 0",
      "hud_showtargetid 0",
      "cl_show_clan_in_death_notice 0",
      "tv_nochat 1",
      "sv_cheats 1",
      "demoui false",
      "spec_show_xray 0",
      "cl_grenadepreview 0",
    ]);
    expect(cmds.slice(9, 18)).toEqual(THIRD_PERSON_COMMANDS);
    expect(cmds.slice(18)).toEqual(["r_spectator_flashbang_opacity 1", "sv_grenade_trajectory 0", "sv_grenade_trajectory_prac_pipreview 0", "sv_grenade_trajectory_time_spectator 0"]);
  });

  it("adds field of view, viewmodel and the applied flash opacity only when set", () => {
    const cmds = buildConsoleCommands({ hide_clan_tags: false, apply_fov: true, fov_cs_debug: 105, viewmodel_fov_68: true, apply_spectator_flashbang_opacity: true, spectator_flashbang_opacity: 0.1 });
    expect(cmds).toEqual([
      "cl_draw_only_deathnotices false",
      "mp_forcecamera 0",
      "hud_showtargetid 1",
      "cl_show_clan_in_death_notice 1",
      "tv_nochat 0",
      "spec_show_xray 0",
      "cl_grenadepreview 0",
      "fov_cs_debug 105",
      "viewmodel_fov 68",
      "r_spectator_flashbang_opacity 0.2",
    ]);
  });

  it("splits a session's output into the backend warm-up and the session values", () => {
    const { warmupForApi, session } = splitSessionOutput({
      tv_nochat: true,
      console_cmds: ["a"],
      session_cs2_extra_launch_args: "-x",
      session_record_inject_console_lines: 5,
      recording_skybox: "nope",
      input_hud_enabled: 0,
      input_audio_enabled: "yes",
      obs_transition_name: "Cut",
    });
    expect(warmupForApi).toEqual({ tv_nochat: true, console_cmds: ["a"] });
    expect(session).toMatchObject({ cs2_extra_launch_args: "-x", recording_skybox: "default", input_hud_enabled: true, input_audio_enabled: false, obs_transition_name: "Cut", player_aliases_by_demo: {} });
    expect("record_inject_console_lines" in session).toBe(false);
  });
});

describe("AnyHUD layout", () => {
  it.each([
    [{ version: 1, components: {} }, "AnyHUD 布局格式无效"],
    [{ version: 2, components: {}, enabled: "yes" }, "AnyHUD 开关格式无效"],
    [{ version: 2, components: {}, coordinateSpace: "screen" }, "AnyHUD 坐标格式无效"],
    [{ version: 2, components: {}, crosshairPreset: "red" }, "AnyHUD 准星预设无效"],
    [{ version: 2, components: { "bad name": {} } }, "AnyHUD 组件格式无效"],
    [{ version: 2, components: { radar: { visible: 1 } } }, "AnyHUD 组件显示设置无效"],
    [{ version: 2, components: { radar: { placement: { x: 0.5, y: 0.5, scale: 2 } } } }, "AnyHUD 坐标或缩放超出范围"],
  ])("rejects %j", (layout, message) => {
    expect(() => validateAnyHudLayout(layout)).toThrow(message);
  });

  it("normalises a valid layout and keeps null", () => {
    expect(validateAnyHudLayout(null)).toBeNull();
    expect(validateAnyHudLayout({ version: 2, components: { "hud/a:b-c.d": { placement: { x: 0, y: 1, scale: 0.5 }, extra: 1 } }, crosshairPreset: null })).toEqual({
      version: 2,
      coordinateSpace: "travel",
      enabled: true,
      defaultVisible: true,
      components: { "hud/a:b-c.d": { placement: { x: 0, y: 1, scale: 0.5 } } },
      crosshairPreset: null,
    });
  });
});

describe("map appearance", () => {
  it("lets a weather effect reset the skybox and keeps it for the waxed material", () => {
    const setters = { onRecordingMapMaterialChange: vi.fn(), onRecordingWeatherEffectChange: vi.fn(), onRecordingSkyboxChange: vi.fn() };
    applyMapAppearance("storm", setters);
    expect([setters.onRecordingMapMaterialChange.mock.calls, setters.onRecordingWeatherEffectChange.mock.calls, setters.onRecordingSkyboxChange.mock.calls]).toEqual([[["default"]], [["storm"]], [["default"]]]);
    applyMapAppearance("waxed_reflection", setters);
    expect(setters.onRecordingSkyboxChange).toHaveBeenCalledTimes(1);
  });

  it("orders and groups catalogue skyboxes, names and pictures them", () => {
    const items = [{ id: "zeta" }, { id: "cartoon10" }, { id: "alpha2" }, { id: "alpha10" }, { id: "chroma_blue" }, { id: "cartoon2" }];
    expect(sortSkyboxes(items).map((i) => i.id)).toEqual(["chroma_blue", "cartoon2", "cartoon10", "alpha2", "alpha10", "zeta"]);
    expect(builtinSkyboxOptions([{ id: "custom:x", source: "custom" }])).toHaveLength(13);
    expect(groupSkyboxes(["cartoon", "chroma_green", "chroma_blue"])).toEqual({ solidColor: ["chroma_blue", "chroma_green"], standard: ["cartoon"] });
    const t = (k: string) => `T:${k}`;
    expect([skyboxDisplayName("chroma_blue", "x", t), skyboxDisplayName("cartoon7", "", t), skyboxDisplayName("cartoon", null, t), skyboxDisplayName("custom:1", "Mine", t)]).toEqual([
      "T:record.skyboxChromaBlue",
      "Cartoon 7",
      "Cartoon",
      "Mine",
    ]);
    expect([skyboxPreviewUrl("cartoon3", []), skyboxPreviewUrl("default", []), skyboxPreviewUrl("custom:1", [{ id: "custom:1", preview_url: " /p.webp " }])]).toEqual([
      "/skyboxes/cartoon3.webp",
      null,
      "/p.webp",
    ]);
  });
});
