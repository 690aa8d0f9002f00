import { describe, expect, it } from "vitest";
import { normalizeAppVersion } from "./normalize-app-version";

describe("normalizeAppVersion", () => {
  it.each([
    ["v2.9.2", "2.9.2"],
    ["  V2.9.2 ", "2.9.2"],
    ["2.9.203", "2.9.2.3"],
    ["2.9.200", "2.9.2"],
    ["2.9.2.3", "2.9.2.3"],
    ["2.9.2.100", "2.9.2.100"],
    ["1.0.70000", "1.0.70000"],
    ["2.9.2-beta.1", "2.9.2-beta.1"],
    ["2.9.203-rc1", "2.9.2.3-rc1"],
    ["655.0.655.35", "655.0.655.35"],
    ["1.2.655.36", "1.2.655.36"],
    ["01.2.3", "01.2.3"],
    ["abc", "abc"],
  ])("%s → %s", (input, expected) => {
    expect(normalizeAppVersion(input)).toBe(expected);
  });
});
