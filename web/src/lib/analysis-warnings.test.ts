import { describe, expect, it } from "vitest";
import { readWarnings, warningText } from "./analysis-warnings";
import { translate } from "./i18n/translate";

const en = (k: string, p?: Record<string, unknown>) => translate("en", k, p);
const zh = (k: string, p?: Record<string, unknown>) => translate("zh", k, p);

describe("coverage warnings", () => {
  const warnings = readWarnings([
    { code: "DEMO_ENDS_EARLY", params: { kind: "cut", bytes: 387718, expected_bytes: 775422, seconds: 4.5, end_tick: 288 } },
    { code: "DEMO_ENDS_EARLY", params: { kind: "unfinished", bytes: 900, seconds: 75 } },
    { code: "UNTRACKED_PLAYERS", params: {} },
    { code: "SOMETHING_NEW" },
    "not a warning",
  ]);

  it("writes each warning the interface knows in the interface's language", () => {
    expect(warnings.map((w) => warningText(en, w))).toEqual([
      "This demo ends early: the file holds 379 KiB of the 757 KiB its header announces, so the analysis stops at 00:05 and its last round may be incomplete.",
      "This demo ends early: its recording was never finished (no stop command), so the analysis stops at 01:15 and its last round may be incomplete.",
      'Players without a SteamID (bots) are not tracked: their positions, kills and deaths are left out, and a kill by one names its killer as "a bot".',
      null,
    ]);
    expect(warningText(zh, warnings[0])).toContain("此 Demo 提前结束");
  });
});
