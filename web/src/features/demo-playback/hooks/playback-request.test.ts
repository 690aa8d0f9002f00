import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import { playbackBody, playbackErrorText } from "./use-demo-playback-dialog";

const t = (key: string, params?: Record<string, unknown>) => translate("en", key, params);

describe("playback request", () => {
  it("turns the legacy rain material into rain weather and names the path only for path plays", () => {
    const body = playbackBody({ path: "C:/d/m.dem", aliases: { "7": "Ace" }, skybox: "nope", material: " Rain_Puddles", weather: "snow" });
    expect(body).toMatchObject({ path: "C:/d/m.dem", player_aliases: { "7": "Ace" }, map_material: { id: "default" }, weather_effect: { id: "rain" } });
    expect((body.pov_hud as Record<string, unknown>).skybox_id).toBe("default");
    expect(Object.keys(playbackBody({ aliases: {}, skybox: "cartoon3", material: "waxed_reflection", weather: "" }))).toEqual(["pov_hud", "map_material", "weather_effect"]);
  });

  it("sends only the basic point-of-view fields when the HUD is off", () => {
    const body = playbackBody({ aliases: {}, skybox: "default", material: "default", weather: "default", povEnabled: false, radarMode: -1 });
    expect(body.pov_hud).toEqual({ enabled: false, radar_mode: -1, teamcounter_numeric: false, skybox_id: "default" });
  });

  it.each([
    [{ response: { data: { detail: { code: "DEMO_PLAYBACK_BUSY" } } } }, t("api.err.demoPlaybackBusy")],
    [{ response: { data: { detail: "  game folder locked " } } }, "game folder locked"],
    [{ response: { data: { detail: [{ msg: "bad path" }, "second"] } } }, "bad path；second"],
    [new Error("socket hang up"), "socket hang up"],
    [{}, "unknown error"],
  ])("reads the failure %j", (error, text) => {
    expect(playbackErrorText(error, t)).toBe(text);
  });
});
