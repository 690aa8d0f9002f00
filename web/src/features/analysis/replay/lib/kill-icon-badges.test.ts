// The kill-feed badges the interface ships (public/hud-death-notice/, written by
// tools/make-kill-icons.mjs): every weapon and knife of the weapon table reads as the table
// names it, whole, on the badge the kill feed asks for.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { ITEM_BASES } from "../../../../lib/items/weapon-catalog";
import { killIconStem } from "./kill-icon-stem";

const ICONS = join(__dirname, "../../../../../public/hud-death-notice");
// The badge the kill feed shows: the stem's file, else the knife's (the icons' own fallback).
const shownText = (stem: string) => {
  const file = [stem, "knife"].map((s) => join(ICONS, `${s}.svg`)).find(existsSync)!;
  return /<text[^>]*>([^<]*)<\/text>/.exec(readFileSync(file, "utf8"))?.[1];
};

describe("kill-feed weapon badges", () => {
  it("name every weapon and knife whole, from its key or its name", () => {
    for (const entry of ITEM_BASES.filter((e) => e.type !== "utility")) {
      expect(shownText(killIconStem(`weapon_${entry.model}`, "")), entry.model).toBe(entry.name_en);
      expect(shownText(killIconStem("", entry.name_en)), entry.name_en).toBe(entry.name_en);
    }
  });

  it("name the silenced rifles and pistols the same with the silencer off", () => {
    expect([shownText("m4a1_silencer_off"), shownText("usp_silencer_off")]).toEqual(["M4A1-S", "USP-S"]);
  });
});
