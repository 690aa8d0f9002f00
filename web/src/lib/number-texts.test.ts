import { describe, expect, it } from "vitest";
import { translate } from "./i18n/translate";
import { demoLengthText, fileSizeText } from "./number-texts";

describe("number texts", () => {
  it.each([
    [512, "512 B"],
    [1536, "1.5 KiB"],
    [20 * 1024 * 1024, "20 MiB"],
    [3.25 * 1024 ** 3, "3.3 GiB"],
    [5000 * 1024 ** 3, "5000 GiB"],
    [-1, "—"],
    ["12", "—"],
  ])("size %s reads %s", (size, text) => {
    expect(fileSizeText(size)).toBe(text);
  });

  // A demo shorter than a minute reads in seconds, never "0 min".
  it.each([
    [0, "0 s", "0 秒"],
    [0.033, "2 s", "2 秒"],
    [0.5, "30 s", "30 秒"],
    [0.995, "1 min", "1 分钟"],
    [1.5, "2 min", "2 分钟"],
  ])("a demo of %s minutes reads %s", (minutes, en, zh) => {
    expect(demoLengthText(minutes, (key, params) => translate("en", key, params))).toBe(en);
    expect(demoLengthText(minutes, (key, params) => translate("zh", key, params))).toBe(zh);
  });
});
