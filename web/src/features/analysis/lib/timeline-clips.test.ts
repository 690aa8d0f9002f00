import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import { timelineEventToClip, timelineRoundToClip } from "./timeline-clips";

const t = (key: string, params?: Record<string, unknown>) => translate("zh", key, params);

describe("timeline clips", () => {
  it("builds a kill event clip with a default window, a victim and a posthumous record", () => {
    const clip = timelineEventToClip({
      event: { id: 5, type: "kill", tick: 300, victim_name: "Rook", victim_steamid: "7", weapon_name: "weapon_ak47", posthumous: true, attacker_death_tick: 250 },
      mapName: "",
      targetPlayer: "Nova",
      round: 3,
      t,
      locale: "en",
    });
    expect(clip).toMatchObject({
      clip_id: "tl_5",
      client_clip_uid: "tl_5",
      round: 3,
      category: "highlight",
      start_tick: 0,
      end_tick: 640,
      map_name: "unknown",
      weapon_used: "AK-47",
      kill_ticks: [300],
      victims: ["Rook"],
      timeline_record_kind: "kill",
      _timeline_target: "Nova",
    });
    expect(clip.posthumous_kills).toEqual([{ tick: 300, attacker_death_tick: 250, victim_name: "Rook", victim_steamid: "7" }]);
    expect(clip.queue_summary_line).toBe(`${t("timeline.killText", { vic: "Rook" })} · AK-47`);
  });

  it("builds a death clip with its killer and a round clip ending two seconds after the last death", () => {
    const death = timelineEventToClip({ event: { type: "death", tick: 900, round: 2, attacker_name: " ", suggested_clip: { start_tick: 800, end_tick: 1000 } }, t });
    expect(death).toMatchObject({ clip_id: "tl_2-900-death", category: "fail", killer_name: null, death_tick: 900, start_tick: 800, end_tick: 1000 });
    const round = timelineRoundToClip({
      roundRow: { round_number: 4, start_tick: 1000, end_tick: 9000, events: [{ type: "death", tick: 3000 }], player_stats: { kills: 2, deaths: 1 } },
      demoPath: "C:\\m.dem",
      targetSteamId: "765",
      t,
    });
    expect(round).toMatchObject({ clip_id: 'tl_round:["C:\\\\m.dem","765",4]', start_tick: 1000, end_tick: 3128, fixed_segment_pacing: true });
    expect(round.queue_summary_line).toBe(t("timeline.roundSummary", { tk: 2, td: 1, ta: 0 }));
  });
});
