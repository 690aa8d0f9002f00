import { describe, expect, it } from "vitest";
import { localizeItemName, resolveItemModel } from "./items/weapon-catalog";
import { isFullyPosthumous, isQueueableForPosthumous, posthumousChoiceKey, withPosthumousMode } from "./posthumous-kills";
import { normalizeRoundList, prepareRoundCompilationForQueue } from "./round-compilation";

describe("posthumous kills", () => {
  it.each([
    ["a kill event marked posthumous", { type: "kill", posthumous: true }, true],
    ["kill ticks all posthumous", { kill_ticks: [100, 200], posthumous_kills: [{ tick: 100 }, { tick: 200 }] }, true],
    ["one of two kill ticks posthumous", { kill_ticks: [100, 200], posthumous_kills: [{ tick: 100 }] }, false],
    ["posthumous kills without kill ticks", { posthumous_kills: [{ tick: 100 }] }, false],
  ])("%s", (_, clip, fully) => {
    expect(isFullyPosthumous(clip)).toBe(fully);
    expect(isQueueableForPosthumous(clip, {})).toBe(!fully);
  });

  it("unblocks a fully posthumous clip once the victims' view is chosen", () => {
    const clip = { client_clip_uid: "u", type: "kill", posthumous: true };
    expect(posthumousChoiceKey(clip)).toBe("u");
    expect(isQueueableForPosthumous(clip, { u: "skip" })).toBe(false);
    expect(isQueueableForPosthumous(clip, { u: "victim" })).toBe(true);
    expect(withPosthumousMode(clip, { u: "victim" }).posthumous_mode).toBe("victim");
    expect(withPosthumousMode(clip, {}).posthumous_mode).toBe("skip");
  });
});

describe("round compilation", () => {
  const ftd = {
    category: "compilation",
    compilation_kind: "freeze_to_death",
    client_clip_uid: "orig",
    kill_ticks: [1],
    freeze_to_death_round_windows: [
      { round: 3, freeze_end_tick: 300 },
      { round: 1, freeze_end_tick: 100, death_tick: 150 },
    ],
  };
  it("keeps only the picked rounds and gives the copy its own uid", () => {
    const r = prepareRoundCompilationForQueue(ftd, [3, "3", 70]);
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r.clip).toMatchObject({ round: 3, freeze_to_death_round_filter: [3] });
    expect(r.clip.client_clip_uid).not.toBe("orig");
    expect(r.clip.kill_ticks).toBeUndefined();
    expect((r.clip.round_facts as unknown[]).length).toBe(2);
  });
  it.each([
    [[], "ftd.errorNeedsRound"],
    [[2], "ftd.errorNoIntersect"],
  ])("refuses the rounds %j with %s", (rounds, key) => {
    expect(prepareRoundCompilationForQueue(ftd, rounds)).toEqual({ ok: false, errorKey: key });
  });
  it("refuses broken windows and normalises round lists", () => {
    const twice = { ...ftd, freeze_to_death_round_windows: [{ round: 2, freeze_end_tick: 1 }, { round: 2, freeze_end_tick: 5 }] };
    expect(prepareRoundCompilationForQueue(twice, [2])).toEqual({ ok: false, errorKey: "ftd.errorNoWindows" });
    expect(normalizeRoundList(["3", 3, 70, 0])).toEqual([3]);
  });
});

describe("weapon names", () => {
  it.each([
    [["weapon_m4a1_silencer"], "m4a1_silencer"],
    [["usp_s"], "usp_silencer"],
    [["Desert Eagle"], "deagle"],
    [["", "沙漠之鹰"], "deagle"],
    [["weapon_knife_karambit"], "knife_karambit"],
    [["nothing"], ""],
  ])("resolves %j to %s", (names, model) => {
    expect(resolveItemModel(...names)).toBe(model);
  });
  it("localises names both ways", () => {
    expect(localizeItemName("weapon_ak47", "zh")).toBe("AK-47");
    expect(localizeItemName("沙漠之鹰", "en")).toBe("Desert Eagle");
    expect(localizeItemName("Knife", "en")).toBe("Knife");
    expect(localizeItemName("沙鹰", "en")).toBe("Desert Eagle");
  });
});
