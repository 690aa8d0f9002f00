import { describe, expect, it } from "vitest";
import { placePopover } from "./help-popover";
import { addListEntry, removeListEntry } from "./list-entries";
import { committedValue, sliderPercent, typedValue } from "./number-draft";
import { choosePath } from "./path-choice";
import { matchesSearch } from "./search";

describe("number field drafts", () => {
  const port = { min: 1, max: 65535 };
  it.each([
    ["valid number passes on", "4456", port, 4456],
    ["empty text stays a draft", "", port, null],
    ["not a number stays a draft", "4e", port, null],
    ["out of range passes on without clamp on blur", "70000", port, 70000],
    ["out of range stays a draft with clamp on blur", "70000", { ...port, clampOnBlur: true }, null],
  ])("%s", (_n, text, range, expected) => {
    expect(typedValue(text, range)).toBe(expected);
  });

  it.each([
    ["typed value clamped", "70000", {}, 65535],
    ["empty takes the default", "", { defaultValue: 4455, current: 9 }, 4455],
    ["no default takes the current value", " ", { current: 9 }, 9],
    ["nothing takes the minimum", "", {}, 1],
  ])("leaving the field: %s", (_n, text, fallback, expected) => {
    expect(committedValue(text, { min: 1, max: 65535 }, fallback)).toBe(expected);
  });

  it("falls back to 0 without a minimum and fills the slider by the range", () => {
    expect(committedValue("", {}, {})).toBe(0);
    expect([sliderPercent(30, 10, 60), sliderPercent(99, 10, 60), sliderPercent(5, 5, 5)]).toEqual([40, 100, 0]);
  });
});

describe("list editor entries", () => {
  it("trims and never adds an empty or repeated entry", () => {
    expect(addListEntry(["Nova"], "  Quill ")).toEqual(["Nova", "Quill"]);
    expect(addListEntry(["Nova"], " Nova ")).toEqual(["Nova"]);
    expect(addListEntry(["Nova"], "   ")).toEqual(["Nova"]);
    expect(removeListEntry(["a", "b", "a"], 2)).toEqual(["a", "b"]);
  });
});

describe("settings search", () => {
  it("matches any text case-insensitively after trimming; blank shows everything", () => {
    expect(matchesSearch("  WEBHOOK ", ["Notification", "Webhook address"])).toBe(true);
    expect(matchesSearch("obs", ["Language", 4455, null])).toBe(false);
    expect(matchesSearch("445", ["Port", 4455])).toBe(true);
    expect(matchesSearch("  ", [])).toBe(true);
  });
});

describe("path choice", () => {
  const calls: string[] = [];
  const step = (name: string, answer: string | undefined | Error) => async () => {
    calls.push(name);
    if (answer instanceof Error) throw answer;
    return answer;
  };

  it.each([
    ["blank field takes the detected path", "", { detect: step("detect", "C:\\obs64.exe"), filePicker: step("picker", "x") }, "C:\\obs64.exe", ["detect"]],
    ["a filled field never detects", "D:\\old.exe", { detect: step("detect", "C:\\a.exe"), filePicker: step("picker", "C:\\b.exe") }, "C:\\b.exe", ["picker"]],
    ["failed detect falls to the picker", "", { detect: step("detect", new Error("no")), filePicker: step("picker", "C:\\b.exe") }, "C:\\b.exe", ["detect", "picker"]],
    ["no picker path opens the desktop dialog", "", { filePicker: step("picker", ""), desktopDialog: step("dialog", "C:\\c.exe") }, "C:\\c.exe", ["picker", "dialog"]],
    ["a cancelled dialog gives nothing", "", { filePicker: step("picker", new Error("404")), desktopDialog: step("dialog", "") }, "", ["picker", "dialog"]],
    ["outside the desktop build the file input asks", "", { filePicker: step("picker", undefined) }, null, ["picker"]],
  ])("%s", async (_n, current, steps, expected, order) => {
    calls.length = 0;
    expect(await choosePath({ current, ...steps })).toBe(expected);
    expect(calls).toEqual(order);
  });
});

describe("help pop-over placement", () => {
  const trigger = { left: 100, top: 40, width: 20, height: 20, bottom: 60, right: 120 } as DOMRect;
  it("sits 8 px below the trigger and keeps 12 px inside the window", () => {
    expect(placePopover(trigger, { width: 200, height: 80 }, { width: 1000, height: 800 })).toEqual({ left: 12, top: 68 });
    expect(placePopover({ ...trigger, left: 980, right: 1000, bottom: 780 } as DOMRect, { width: 200, height: 80 }, { width: 1000, height: 800 })).toEqual({ left: 788, top: 708 });
  });
});
