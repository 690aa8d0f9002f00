import { describe, expect, it } from "vitest";
import { aliasesInvalid, aliasMaps, aliasNameError, collapseAliasDemos } from "./player-aliases";

describe("player aliases", () => {
  it.each([
    ["中".repeat(32), ""],
    ["a".repeat(33), "playerAliases.lengthError"],
    ["中".repeat(43), "playerAliases.lengthError"],
    ["😀".repeat(16), ""],
    ["a\nb", "playerAliases.controlError"],
    ["a\ud800", "playerAliases.controlError"],
    ["   ", ""],
  ])("checks %j", (name, key) => {
    expect(aliasNameError(name)).toBe(key);
  });

  it("keeps typed names per demo, drops blanks and refuses invalid ones", () => {
    expect(aliasMaps({ enabled: false, drafts: { d: { "1": "X" } } })).toEqual({});
    expect(aliasMaps({ enabled: true, drafts: { d: { "1": " X ", "2": "  " }, e: { "3": "" } } })).toEqual({ d: { "1": " X " } });
    expect(aliasesInvalid({ enabled: true, drafts: { d: { "1": "a\tb" } } })).toBe(true);
    expect(() => aliasMaps({ enabled: true, drafts: { d: { "1": "a\tb" } } })).toThrow("playerAliases.invalid");
  });

  it("collapses demos with one key into the last entry at the first position", () => {
    const demos = collapseAliasDemos([
      { key: "a", path: "a", label: "A1" },
      { key: "b", path: "b", label: "B" },
      { key: "a", path: "a", label: "A2" },
    ]);
    expect(demos.map((d) => d.label)).toEqual(["A2", "B"]);
  });
});
