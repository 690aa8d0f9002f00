import { describe, expect, it } from "vitest";
import { fileSizeText } from "./number-texts";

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
});
