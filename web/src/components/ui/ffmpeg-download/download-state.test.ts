import { describe, expect, it } from "vitest";
import { barPercent, downloadSize, isActivePhase } from "./download-state";

describe("FFmpeg download state", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KiB"],
    [1048575, "1024 KiB"],
    [1048576, "1.0 MiB"],
    [157286400, "150.0 MiB"],
    [1073741824, "1.0 GiB"],
    [undefined, "0 B"],
  ])("%s bytes read %s", (bytes, text) => {
    expect(downloadSize(bytes)).toBe(text);
  });

  it("fills the bar at the percent, at least 2, and 8 without a total", () => {
    expect([barPercent({ percent: 45.5 }), barPercent({ percent: 0.4 }), barPercent({}), barPercent({ percent: null })]).toEqual([45.5, 2, 8, 8]);
  });

  it("polls only in the working phases", () => {
    expect(["idle", "starting", "downloading", "extracting", "validating", "done", "error"].map(isActivePhase)).toEqual([false, true, true, true, true, false, false]);
  });
});
