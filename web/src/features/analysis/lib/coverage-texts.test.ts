// The texts the analysis shows for what a demo does not say: killers that are no tracked
// player, rounds without a winner, teams without data.
import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import { displayedHeadline, roundTitle } from "../overview/rounds-view";
import { roundWinnerText, teamBuy } from "../overview/view-format";
import type { WorkspaceRound } from "../overview/normalize-workspace";
import { killerLabel, killerName, victimName } from "./killer-label";

const en = (k: string, p?: Record<string, unknown>) => translate("en", k, p);
const zh = (k: string, p?: Record<string, unknown>) => translate("zh", k, p);

describe("killer labels", () => {
  it.each([
    ["a tracked player", "player", "Nova", "Nova", "Nova"],
    ["a bot", "bot", "", "a bot", "一名 Bot"],
    ["the world", "world", "", "World", "环境"],
    ["the victim himself", "self", "", "Suicide", "自杀"],
    ["an answer without kinds", undefined, "Rook", "Rook", "Rook"],
    ["nobody named", undefined, "", "Unknown player", "未知玩家"],
  ])("%s", (_name, kind, name, english, chinese) => {
    expect(killerLabel(en, kind, name)).toBe(english);
    expect(killerLabel(zh, kind, name)).toBe(chinese);
  });

  it("names both sides of a kill feed event", () => {
    const botOnBot = { type: "kill", actor: "", actor_kind: "bot", target: "", target_kind: "bot" };
    expect([killerName(en, botOnBot), victimName(en, botOnBot)]).toEqual(["a bot", "a bot"]);
    const kill = { type: "kill", actor: "Nova", actor_kind: "player", target: "Rook", target_kind: "player" };
    expect([killerName(en, kill), victimName(en, kill)]).toEqual(["Nova", "Rook"]);
  });
});

describe("rounds without a winner and teams without data", () => {
  const names = { a: "Alpha", b: "Bravo" };
  const round = (extra: Partial<WorkspaceRound>) => ({ round_number: 1, events: [], ...extra }) as WorkspaceRound;

  it("says no winner instead of naming the round winner", () => {
    const open = round({ headline: "第 1 回合未分胜负", winner_team_key: null });
    expect(displayedHeadline(en, "en", open, names)).toBe("Round 1: no winner");
    expect(displayedHeadline(zh, "zh", open, names)).toBe("第 1 回合未分胜负");
    expect(displayedHeadline(en, "en", round({ headline: "Round 1: no winner", winner_team_key: null }), names)).toBe("Round 1: no winner");
    const won = round({ headline: "A 队 赢下第 1 回合", winner_team_key: "a" });
    expect(displayedHeadline(en, "en", won, names)).toBe("Alpha won Round 1");
    expect([roundWinnerText(en, null, names), roundWinnerText(en, "b", names)]).toEqual(["No winner", "Bravo won"]);
  });

  it("names the round once in the detail's title", () => {
    const cases: [string, Partial<WorkspaceRound>, string, string][] = [
      ["no winner", { headline: "第 1 回合未分胜负", winner_team_key: null }, "Round 1: no winner", "第 1 回合未分胜负"],
      ["a plain win", { headline: "Alpha 赢下第 1 回合", winner_team_key: "a" }, "Alpha won Round 1", "Alpha 赢下第 1 回合"],
      ["a multikill", { headline: "Nova 双杀帮助 Alpha 拿下回合", winner_team_key: "a" }, "Round 1 · Nova's 2 kills helped Alpha win the round", "第 1 回合 · Nova 双杀帮助 Alpha 拿下回合"],
      ["another round's number", { round_number: 1, headline: "Round 12 recap", winner_team_key: "a" }, "Round 1 · Round 12 recap", "第 1 回合 · Round 12 recap"],
      ["no headline", { headline: "", winner_team_key: "b" }, "Round 1", "第 1 回合"],
    ];
    for (const [name, extra, english, chinese] of cases) {
      const r = round(extra);
      expect([roundTitle(en, "en", r, names), roundTitle(zh, "zh", r, names)], name).toEqual([english, chinese]);
    }
  });

  it("gives a team without data no buy type and no value", () => {
    expect(teamBuy(en, undefined, undefined)).toBe("No data");
    expect(teamBuy(en, "pistol", 4000)).toBe("Pistol $4.0K");
    expect(teamBuy(zh, undefined, 0)).toBe("无数据");
  });
});
