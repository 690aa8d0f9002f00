// The trend chart's annotations: each readable on its own, also when their rounds are close.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import { buildMatchOverview } from "./match-overview";
import { matchWorkspace } from "./match-fixture";
import { TrendChart } from "./trend-chart";

// A match whose sides change after round `half - 1`: with an early change the halftime, the
// overtime and the kick-off fall on neighbouring points of a long chart.
function chartLabels(winners: string, half: number, locale: "en" | "zh") {
  const t = (k: string, p?: Record<string, unknown>) => translate(locale, k, p);
  const overview = buildMatchOverview(matchWorkspace(winners, half), t);
  const svg = renderToStaticMarkup(createElement(TrendChart, { t, overview, names: { a: "Alpha", b: "Bravo" } }));
  return [...svg.matchAll(/<text x="([\d.]+)" y="(-?[\d.]+)"[^>]*>([^<]+)<\/text>/g)].map((m) => ({ x: Number(m[1]), y: Number(m[2]), text: m[3] }));
}

// Two labels overlap when their boxes (9-unit text, Latin glyphs about 5.6 units wide, CJK 9)
// intersect.
const width = (text: string) => [...text].reduce((w, ch) => w + (/[\u2e80-\u9fff]/.test(ch) ? 9 : 5.6), 0);
function overlapping(labels: { x: number; y: number; text: string }[]): string[] {
  const out: string[] = [];
  labels.forEach((a, i) =>
    labels.slice(i + 1).forEach((b) => {
      if (Math.abs(a.x - b.x) < (width(a.text) + width(b.text)) / 2 && Math.abs(a.y - b.y) < 9) out.push(`${a.text}/${b.text}`);
    }),
  );
  return out;
}

describe("trend chart labels", () => {
  it.each([
    ["English, sides changed after round 1", "en", "ab" + "a".repeat(14) + "b".repeat(14) + "ab", 2, ["Start", "Half", "OT", "End"]],
    ["Chinese, sides changed after round 1", "zh", "ab" + "a".repeat(14) + "b".repeat(14) + "ab", 2, ["开局", "换边", "加时", "终局"]],
    ["English, a regular match", "en", "a".repeat(12) + "b".repeat(12) + "aaaa", 13, ["Start", "Half", "OT", "End"]],
  ] as const)("%s: every label apart from the others", (_name, locale, winners, half, texts) => {
    const labels = chartLabels(winners, half, locale);
    expect(labels.map((l) => l.text)).toEqual(texts);
    expect(overlapping(labels)).toEqual([]);
    for (const l of labels) expect(l.x - width(l.text) / 2, l.text).toBeGreaterThanOrEqual(0);
  });
});
