import { describe, expect, it } from "vitest";
import { allRequiredReady, cardTone, unavailableStep } from "./checklist";

const CHECKLIST_KEYS = ["obs_configured", "cs2_path_ok", "ffmpeg_ok", "ai_key_ok"] as const;

describe("guide checklist", () => {
  const status = { obs_configured: true, cs2_path_ok: false, ffmpeg_ok: false, ai_key_ok: true };
  it.each([
    ["a failing required item is red", "cs2_path_ok", true, "fail"],
    ["a failing optional item stays neutral", "ffmpeg_ok", false, "neutral"],
    ["a passing item is green", "ai_key_ok", false, "ok"],
  ] as const)("%s", (_n, key, required, tone) => {
    expect(cardTone(status, false, key, required)).toBe(tone);
  });

  it("shows what this system cannot provide as such, not as a task, and never as ready", () => {
    const here = { obs_configured: false, cs2_path_ok: false, ffmpeg_ok: false, ai_key_ok: false, unavailable: { obs_configured: "No OBS here.", cs2_path_ok: "No game here." } };
    expect(CHECKLIST_KEYS.map((key) => [key, cardTone(here, false, key, key !== "ffmpeg_ok" && key !== "ai_key_ok")])).toEqual([
      ["obs_configured", "unavailable"],
      ["cs2_path_ok", "unavailable"],
      ["ffmpeg_ok", "neutral"],
      ["ai_key_ok", "neutral"],
    ]);
    expect(unavailableStep(here, "cs2_path_ok")).toBe("No game here.");
    expect(unavailableStep(here, "ffmpeg_ok")).toBeNull();
    // Done after all (a later installation): the reason no longer counts.
    expect(unavailableStep({ ...here, cs2_path_ok: true }, "cs2_path_ok")).toBeNull();
    expect(allRequiredReady(here, false)).toBe(false);
  });

  it("is neutral while loading or without status, and ready only when both required items pass", () => {
    expect([cardTone(status, true, "cs2_path_ok", true), cardTone(null, false, "cs2_path_ok", true)]).toEqual(["neutral", "neutral"]);
    expect(allRequiredReady(status, false)).toBe(false);
    expect(allRequiredReady({ obs_configured: true, cs2_path_ok: true }, false)).toBe(true);
    expect(allRequiredReady({ obs_configured: true, cs2_path_ok: true }, true)).toBe(false);
  });
});
