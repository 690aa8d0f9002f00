import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import { normalizeRoundList } from "../../../lib/round-compilation";
import { pickedRounds, roundSummaryLabel } from "./round-summary";

const zh = (key: string, params?: Record<string, unknown>) => translate("zh", key, params);

describe("round death compilations", () => {
  it("picks and normalises rounds", () => {
    expect(pickedRounds(null, 30)).toEqual(Array.from({ length: 30 }, (_, i) => i + 1));
    expect(pickedRounds([], 30)).toEqual([]);
    expect(normalizeRoundList(["3", 3, 70, 0])).toEqual([3]);
  });

  it("summarises up to four rounds by name and more as a range", () => {
    expect(roundSummaryLabel([3, 7, 9], zh)).toBe("R3·R7·R9");
    expect(roundSummaryLabel([1, 2, 3, 4, 5], zh)).toBe("R1–R5（5 回合）");
    expect(roundSummaryLabel([], zh)).toBe("整局");
  });
});
