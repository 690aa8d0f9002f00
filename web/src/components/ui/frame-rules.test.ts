import { describe, expect, it } from "vitest";
import { isActivityText } from "../../lib/progress";
import { nextMessageIndex } from "./demo-loading-message";
import { autoDismissDelay } from "./status-toast";

describe("status notification", () => {
  it.each([
    ["plain text closes after 4500 ms", "Saved", false, false, undefined, 4500],
    ["an error stays", "Failed", false, true, undefined, null],
    ["an error with a delay closes", "Failed", false, true, 2800, 2800],
    ["activity has no timer", "正在扫描", true, false, undefined, null],
    ["blank text has no timer", "  ", false, false, 1000, null],
  ])("%s", (_name, text, active, isError, ms, expected) => {
    expect(autoDismissDelay(text, active, isError, ms)).toBe(expected);
  });

  it.each([
    ["ellipsis", "Loading…", null, false, true],
    ["three dots", "Loading...  ", null, false, true],
    ["Chinese activity word", "扫描中 3/9", null, false, true],
    ["plain text", "Saved", null, false, false],
    ["loading option wins over words", "正在扫描", { loading: false }, false, false],
    ["a parsing demo always counts", "Saved", { loading: false }, true, true],
  ])("activity: %s", (_name, text, options, parsing, expected) => {
    expect(isActivityText(text, options, parsing)).toBe(expected);
  });
});

describe("rotating loading message", () => {
  it("never repeats the current message and covers the rest", () => {
    const seen = new Set<number>();
    for (let i = 0; i < 200; i += 1) {
      const next = nextMessageIndex(5, 2, i / 200);
      expect(next).not.toBe(2);
      seen.add(next);
    }
    expect([...seen].sort()).toEqual([0, 1, 3, 4]);
    expect(nextMessageIndex(1, 0, 0.7)).toBe(0);
    expect(nextMessageIndex(0, 0, 0.7)).toBe(-1);
    expect(nextMessageIndex(4, 9, 0.99)).toBe(3);
  });
});
