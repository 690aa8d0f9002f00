import { describe, expect, it } from "vitest";
import { spySection } from "./section-spy";

describe("section scroll spy", () => {
  const tops = (...values: number[]) => values.map((top, i) => ({ id: `s${i}`, top }));
  it.each([
    ["nothing scrolled yet", tops(0, 300, 700), 500, false, "s0"],
    ["the first section still below the line", tops(120, 400), 500, false, "s0"],
    ["a top exactly 96 px down", tops(-200, 96, 400), 500, false, "s1"],
    ["a top 97 px down", tops(-200, 97, 400), 500, false, "s0"],
    ["scrolled to the end: the last visible top", tops(-600, -100, 200, 450), 500, true, "s3"],
    ["scrolled to the end with every top above the view", tops(-600, -300), 500, true, "s1"],
    ["no sections", [], 500, false, null],
  ])("%s", (_name, list, height, atEnd, expected) => {
    expect(spySection(list, height, atEnd)).toBe(expected);
  });
});
