import { describe, expect, it } from "vitest";
import { buildDictionary } from "./dictionary-build";
import { effectiveLanguage, normalizeLocaleSetting, pendingInstallLocale } from "./locale-rules";
import { interpolate } from "./interpolate";
import { translate } from "./translate";

describe("translate", () => {
  it.each([
    ["en text", "en", "nav.settings", undefined, "Settings"],
    ["zh text", "zh", "nav.settings", undefined, "设置"],
    ["unknown language reads Chinese", "fr", "nav.settings", undefined, "设置"],
    ["key only in Chinese falls back", "en", "__test_only_zh", undefined, "仅中文"],
    ["missing key yields the key, uninterpolated", "en", "no.such.key", { n: 1 }, "no.such.key"],
    ["plural n = 0", "en", "status.clipsTag", { n: 0 }, "0 clips"],
    ["plural n = 1", "en", "status.clipsTag", { n: 1 }, "1 clip"],
    ["plural n = 2", "en", "status.clipsTag", { n: 2 }, "2 clips"],
    ["no params: text unchanged", "en", "status.clipsTag", undefined, "{n} {n, plural, one=clip, other=clips}"],
    ["absent placeholder stays", "en", "app.parseFail", { fn: "a.dem" }, "a.dem could not be analyzed: {msg}"],
  ])("%s", (_name, lang, key, params, expected) => {
    expect(translate(lang, key, params as Record<string, unknown> | undefined)).toBe(expected);
  });

  it("leaves a plural choice whose name is not given and fills the rest", () => {
    expect(interpolate("en", "{a} {n, plural, one=x, other=y}", { a: "A" })).toBe("A {n, plural, one=x, other=y}");
  });

  it("uses Chinese plural rules for Chinese texts (no 'one' category)", () => {
    expect(interpolate("zh", "{n, plural, one=一, other=多}", { n: 1 })).toBe("多");
  });
});

describe("effective language", () => {
  it.each([
    ["auto", { language: "zh-TW" }, "zh"],
    ["auto", { language: "fr-FR" }, "en"],
    ["auto", { language: "", userLanguage: "ZH-cn" }, "zh"],
    ["auto", undefined, "en"],
    ["zh", { language: "fr-FR" }, "zh"],
    ["en", { language: "zh-CN" }, "en"],
    ["klingon", { language: "en-US" }, "zh"],
  ])("%s with %j gives %s", (setting, nav, expected) => {
    expect(effectiveLanguage(setting, nav)).toBe(expected);
  });

  it("reads an unknown setting as auto", () => {
    expect(normalizeLocaleSetting("de")).toBe("auto");
    expect(normalizeLocaleSetting(null)).toBe("auto");
    expect(normalizeLocaleSetting("en")).toBe("en");
  });
});

describe("install locale", () => {
  it.each([
    ["pending", { id: "zh-1", locale: "zh" }, null, { id: "zh-1", locale: "zh" }],
    ["already applied", { id: "zh-1", locale: "zh" }, "zh-1", null],
    ["applied earlier choice differs", { id: "en-2", locale: "en" }, "zh-1", { id: "en-2", locale: "en" }],
    ["storage failure counts as differing", { id: "en-2", locale: "en" }, undefined, { id: "en-2", locale: "en" }],
    ["unknown locale", { id: "de-1", locale: "de" }, null, null],
    ["empty id", { id: "", locale: "en" }, null, null],
    ["no global", undefined, null, null],
  ])("%s", (_name, global, applied, expected) => {
    expect(pendingInstallLocale(global, applied as string | null | undefined)).toEqual(expected);
  });
});

describe("dictionary build", () => {
  it.each([
    ["a group that is not an object", { common: ["x"] }, "[i18n] en/common must export an object"],
    ["a key in two groups", { common: { "a.b": "1" }, app: { "a.b": "2" } }, "[i18n] duplicate key a.b in en/common and en/app"],
    ["a value that is not a text", { app: { "a.c": 3 } }, "[i18n] en/app:a.c must be a string"],
  ])("refuses %s", (_name, groups, message) => {
    expect(() => buildDictionary("en", groups)).toThrow(message);
  });

  it("freezes the merged map", () => {
    const dict = buildDictionary("zh", { common: { "a.b": "x" }, app: { "c.d": "y" } });
    expect(dict).toEqual({ "a.b": "x", "c.d": "y" });
    expect(Object.isFrozen(dict)).toBe(true);
  });
});
