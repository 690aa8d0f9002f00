import { describe, expect, it } from "vitest";
import { allRequiredReady, cardTone } from "./checklist";

describe("guide checklist", () => {
  const status = { obs_configured: true, cs2_path_ok: false, ffmpeg_ok: false, ai_key_ok: true };
  it.each([
    ["a failing required item is red", "cs2_path_ok", true, "fail"],
    ["a failing optional item stays neutral", "ffmpeg_ok", false, "neutral"],
    ["a passing item is green", "ai_key_ok", false, "ok"],
  ] as const)("%s", (_n, key, required, tone) => {
    expect(cardTone(status, false, key, required)).toBe(tone);
  });

  it("is neutral while loading or without status, and ready only when both required items pass", () => {
    expect([cardTone(status, true, "cs2_path_ok", true), cardTone(null, false, "cs2_path_ok", true)]).toEqual(["neutral", "neutral"]);
    expect(allRequiredReady(status, false)).toBe(false);
    expect(allRequiredReady({ obs_configured: true, cs2_path_ok: true }, false)).toBe(true);
    expect(allRequiredReady({ obs_configured: true, cs2_path_ok: true }, true)).toBe(false);
  });
});
