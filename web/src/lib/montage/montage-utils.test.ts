import { describe, expect, it } from "vitest";
import { translate } from "../i18n/translate";
import { clipDisplayTitle, clipDurationSec, clipFactLine, clipPlayers, clipTitle, formatDuration, formatTotalDuration, perspectiveLabel, shortPerspectiveLabel, victimPovCount, withMp4Extension, withoutMp4Extension } from "./clip-text";
import { clipKindLabel, clipTone } from "./clip-kinds";
import { localizeItemName } from "../items/weapon-catalog";

const zh = (key: string, params?: Record<string, unknown>) => translate("zh", key, params);

describe("clip kinds", () => {
  it.each([
    [{ workbench_clip_kind: "fail", category: "highlight" }, "下饭"],
    [{ recording_request_type: "round_compilation" }, "回合合集"],
    [{ timeline_source: "round_timeline_event", timeline_record_kind: "death" }, "时间线死亡"],
    [{ timeline_source: "round_timeline_event" }, "时间线"],
    [{ category: "meme_death" }, "梗死亡"],
    [{ tags: ["Funny moment"] }, "下饭"],
    [{ clip_type: "KILL streak" }, "击杀"],
    [{ type: "高光时刻" }, "高光"],
    [{ tag: "whatever" }, "普通片段"],
  ])("%j is %s", (clip, label) => {
    expect(clipKindLabel(clip)).toBe(label);
  });

  it.each([
    [{ timeline_source: "round_timeline_round", timeline_record_kind: "round" }, "compilation"],
    [{ category: "fail" }, "fail"],
    [{ context_tags: ["ACE 残局"] }, "ace"],
    [{ kill_count: 3 }, "multikill"],
    [{ category: "highlight", kill_count: 2 }, "highlight"],
    [{ player_name: "Dream" }, "pov"],
    [{}, "neutral"],
  ])("tone of %j is %s", (clip, tone) => {
    expect(clipTone(clip)).toBe(tone);
  });
});

describe("clip texts", () => {
  it("titles fall back from own fields to the file name, the clip id and a placeholder", () => {
    expect(clipTitle({ title: "", clip_title: "Mine" }, zh)).toBe("Mine");
    expect(clipTitle({ output_path: "D:\\rec\\ace_round3.mp4" }, zh)).toBe("ace_round3");
    expect(clipTitle({ clip_id: "c_12" }, zh)).toBe(zh("montage.clipTitleFragment", { id: "c_12" }));
    expect(clipTitle({}, zh)).toBe(zh("montage.clipTitleUnnamed"));
  });

  it("replaces a generated title by a context tag, else by a category label with the map", () => {
    expect(clipDisplayTitle({ title: "片段c_a1b2c3d4", context_tags: ["", "三杀"] }, zh)).toBe("三杀");
    expect(clipDisplayTitle({ title: "片段c_a1b2c3", category: "fail", map_name: "de_mirage" }, zh)).toBe(`${zh("montage.catFailClip")} · de_mirage`);
    expect(clipDisplayTitle({ title: "片段c_a1b2", category: "fail" }, zh)).toBe("片段c_a1b2");
  });

  it("durations come from the first usable field, else from ticks", () => {
    expect(clipDurationSec({ duration_sec: -1, duration: "12.5" })).toBe(12.5);
    expect(clipDurationSec({ start_tick: 640, end_tick: 1280 })).toBe(10);
    expect(clipDurationSec({ start_tick: 640, end_tick: 640 })).toBeNull();
    expect(clipDurationSec({ category: "compilation", compilation_kind: "freeze_to_death", start_tick: 0, end_tick: 64 })).toBeNull();
    expect(formatDuration(125.9)).toBe("02:05");
    expect(formatDuration("x")).toBe("?");
    expect(formatTotalDuration(0, 0, zh)).toBe("00:00");
    expect(formatTotalDuration(0, 2, zh)).toBe(zh("montage.durationUnknown"));
  });

  it("fact line joins demo name, round, combat text and the localised first weapon", () => {
    const clip = { demo_filename: "match_01.dem", round: 7, kill_count: 2, victims: ["a", "b"], weapon_used: "weapon_ak47 / awp" };
    expect(clipFactLine(clip, {}, zh, "en")).toBe(
      ["match_01", zh("montage.factRound", { round: "7" }), `${zh("montage.killCountPrefix", { count: 2 })}a、b`, "AK-47"].join(" · "),
    );
    expect(clipFactLine({ category: "fail", killer_name: "X", source_rounds: [3, 4] }, { includeDemoName: false }, zh)).toBe(
      [zh("montage.factRounds", { rounds: "3·4" }), zh("montage.combatKilledBy", { name: "X" })].join(" · "),
    );
  });

  it("perspective names killer and victim roles and the victim-view suffix", () => {
    expect(perspectiveLabel({ player_name: "p", killer_name: "p", victims: ["p"] }, zh)).toBe(zh("montage.perspectiveVictimAndKiller"));
    expect(perspectiveLabel({ category: "fail" }, zh)).toBe(zh("montage.perspectiveSpectator"));
    const withPov = { player_name: "p", victim_pov_segments: [{ perspective_type: "victim" }, { perspective_type: "killer" }] };
    expect(victimPovCount(withPov)).toBe(1);
    expect(perspectiveLabel(withPov, zh)).toBe(`${zh("montage.perspectivePovHud")} · ${zh("montage.perspectiveVictimSuffix", { count: 1 })}`);
    expect(shortPerspectiveLabel(withPov, zh)).toBe(zh("montage.perspectivePovHud"));
    expect(victimPovCount({ category: "fail", victim_pov_segments: [{ perspective_type: "victim" }] })).toBe(0);
  });

  it("players are keyed by SteamID64, else by the name, in order of first appearance", () => {
    const players = clipPlayers([
      { player_name: "Dream Team", target_steamid64: "0" },
      { player_name: "Ace", steamid: "7656" },
      { player_name: "dreamteam" },
      { player_name: "Ace2", target_steam_id: "7656" },
      {},
    ]);
    expect(players).toEqual([
      { player_key: "name:dreamteam", steamid64: null, display_name: "dreamteam", segment_count: 2, no_steamid: true },
      { player_key: "sid:7656", steamid64: "7656", display_name: "Ace2", segment_count: 2, no_steamid: false },
    ]);
  });

  it("file names gain or lose .mp4 in any case", () => {
    expect(withMp4Extension(" final.MP4 ")).toBe("final.MP4");
    expect(withMp4Extension("cut")).toBe("cut.mp4");
    expect(withMp4Extension("  ")).toBe("");
    expect(withoutMp4Extension("a.Mp4 ")).toBe("a");
  });

  it("localises item names both ways and keeps names already in the language", () => {
    expect(localizeItemName("weapon_ak47", "zh")).toBe("AK-47");
    expect(localizeItemName("沙漠之鹰", "en")).toBe("Desert Eagle");
    expect(localizeItemName("Knife", "en")).toBe("Knife");
  });
});
