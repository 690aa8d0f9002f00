import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import { orderClipList, orderPacks } from "./clip-lists";
import { aiBadge } from "./clip-card";
import { tagExplanation, tagLabel } from "./tag-texts";
import { buildWeaponKillClip, weaponGroups } from "./weapon-groups";

const t = (k: string, p?: Record<string, unknown>) => translate("zh", k, p);
const kill = (tick: number, weapon: string, extra: Record<string, unknown> = {}) => ({ type: "kill", tick, weapon_key: weapon, weapon_name: weapon, victim_name: `v${tick}`, ...extra });

describe("weapon groups", () => {
  it("orders groups by kills, equal counts by their first kill", () => {
    const timeline = [
      { round_number: 1, events: [kill(500, "awp"), kill(100, "ak47"), { type: "death", tick: 50 }] },
      { round_number: 2, events: [kill(900, "awp"), kill(800, "ak47"), kill(950, "weapon_m4a1_silencer")] },
    ];
    const groups = weaponGroups(timeline, "zh");
    expect(groups.map((g) => [g.key, g.killCount, g.roundCount])).toEqual([
      ["ak47", 2, 2],
      ["awp", 2, 2],
      ["m4a1_silencer", 1, 1],
    ]);
  });

  it("builds one compilation with default windows around each kill", () => {
    const clip = buildWeaponKillClip([kill(1000, "ak47", { round: 4 }), kill(300, "ak47", { round: 2 })], "ak47", "AK-47", "", "Nova", "Match.DEM", t);
    expect(clip.source_ticks).toEqual([
      [0, 556],
      [616, 1256],
    ]);
    expect(clip).toMatchObject({ clip_id: "weapon_kills:match.dem:nova:ak47", start_tick: 0, end_tick: 1256, kill_ticks: [300, 1000], map_name: "unknown", round: 2, category: "compilation" });
    expect(clip.context_tags).toEqual(["🔫 AK-47", "2 次击杀"]);
  });
});

describe("clip lists and tags", () => {
  it("puts compilations after the other clips by kind and never lists death montages", () => {
    const clips = [
      { clip_id: "c", category: "compilation", compilation_kind: "all_deaths" },
      { clip_id: "h", category: "highlight" },
      { clip_id: "m", category: "meme_death" },
      { clip_id: "r", category: "compilation", compilation_kind: "rival_kills" },
      { clip_id: "f", category: "fail" },
    ];
    expect(orderClipList(clips).map((c) => c.clip_id)).toEqual(["h", "f", "r", "c"]);
    expect(orderPacks(clips).map((c) => c.clip_id)).toEqual(["c", "r"]);
  });

  it.each([
    [85, "85 分"],
    [85.5, "🏆 86 分"],
    [39, "🤡 39 分"],
  ])("shows the AI score %d as %s", (score, badge) => {
    expect(aiBadge(score)).toBe(badge);
  });

  it("translates and explains tags", () => {
    expect(tagLabel("🙈 盲狙", "en")).toBe("🙈 Noscope");
    expect(tagLabel("🥩 亲儿子喂饭 ×3", "en")).toBe("🥩 Repeated Victim ×3");
    expect(tagLabel("双杀", "zh")).toBe("双杀");
    expect(tagExplanation("12杀8死", "en")).toBe("Overall K/D badge");
    expect(tagExplanation("🔥 1v3 残局", "zh")).toContain("1 打多");
    expect(tagExplanation("unknown", "zh")).toBeNull();
  });
});
