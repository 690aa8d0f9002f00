import { describe, expect, it } from "vitest";
import { sortClips } from "./clip-order";

describe("ordering", () => {
  const H1 = { id: 1, category: "highlight" };
  const H2 = { id: 2, category: "highlight" };
  const F1 = { id: 3, category: "fail" };
  const C1 = { id: 4, category: "compilation" };

  it("rhythm deals one clip from each kind group in turn", () => {
    expect(sortClips([H1, H2, F1, C1], "rhythm")).toEqual([H1, F1, C1, H2]);
  });

  it("timeline puts clips without a round after the others and keeps ties in input order", () => {
    const a = { id: "a", round: 3, tick: 5 };
    const b = { id: "b" };
    const c = { id: "c", round: 1 };
    const d = { id: "d", round: 3, tick: 5 };
    expect(sortClips([b, a, c, d], "timeline").map((x) => x.id)).toEqual(["c", "a", "d", "b"]);
  });

  it("score, funny-first and highlight orders are stable", () => {
    const s = [{ id: 1 }, { id: 2, score: 3 }, { id: 3, rating: 9 }, { id: 4 }, { id: 5, score: 3 }];
    expect(sortClips(s, "score").map((x) => x.id)).toEqual([3, 2, 5, 1, 4]);
    const T = { id: 9, timeline_source: "round_timeline_event", timeline_record_kind: "kill" };
    expect(sortClips([C1, H1, F1, T], "funny_first")).toEqual([F1, T, H1, C1]);
    expect(sortClips([C1, T, H1, H2], "highlight_first")).toEqual([H1, H2, T, C1]);
    expect(sortClips([C1, T, H1], "highlight_last")).toEqual([C1, T, H1]);
    expect(sortClips([C1, H1], "unknown")).toEqual([C1, H1]);
  });

  it("random is a permutation", () => {
    const list = Array.from({ length: 20 }, (_, i) => ({ id: i }));
    expect(sortClips(list, "random").map((c) => c.id).sort((a, b) => a - b)).toEqual(list.map((c) => c.id));
  });
});
