import { describe, expect, it } from "vitest";
import { newProjectValues, validFrameRate } from "./new-project-form";

describe("new-project form", () => {
  it.each([
    ["60", 60],
    ["1000", 1000],
    ["29.97", null],
    ["0", null],
    ["1001", null],
    ["", null],
  ])("frame rate %s", (text, fps) => {
    expect(validFrameRate(text)).toBe(fps);
  });

  it("clamps the canvas and names an unnamed project", () => {
    expect(newProjectValues({ name: "  ", width: "100", height: "", fps: "30" }, "未命名工程")).toEqual({ isCustomProject: true, name: "未命名工程", width: 320, height: 1080, fps: 30 });
    expect(newProjectValues({ name: " Cut ", width: "9000", height: "5000", fps: "60" }, "x")).toEqual({ isCustomProject: true, name: "Cut", width: 7680, height: 4320, fps: 60 });
    expect(newProjectValues({ name: "a", width: "1920", height: "1080", fps: "29.97" }, "x")).toBeNull();
  });
});
