// The score-lead line chart of the overview (432 × 144 drawing units).
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { MatchOverview } from "./match-overview";

export function trendGuides(m: number): number[] {
  const raw = m <= 1 ? [-1, 0, 1] : m <= 3 ? [-m, -1, 0, 1, m] : [-m, -Math.round(m / 2), 0, Math.round(m / 2), m];
  return [...new Set(raw)];
}

const WIDTH = 432;
const LABEL_SIZE = 9;
const LINE = 10;

// The drawn width of a label at the chart's label size: a wide glyph for CJK text, a narrow one
// for Latin letters and digits.
function labelWidth(text: string): number {
  let w = 0;
  for (const ch of text) w += /[\u2e80-\u9fff\uff00-\uffef]/.test(ch) ? LABEL_SIZE : LABEL_SIZE * 0.62;
  return w;
}

export interface PlacedLabel {
  x: number;
  y: number;
  text: string;
}

// Places the annotations beside their points: 10 above a point in the lower half, 16 below one
// in the upper half; a label that would overlap one placed before it goes to the other side of
// its point, and when that is taken too it moves further out until it is free. Labels stay
// inside the chart's width.
export function placeTrendLabels(points: { x: number; y: number; text: string }[]): PlacedLabel[] {
  const placed: (PlacedLabel & { w: number })[] = [];
  const clashes = (x: number, y: number, w: number) => placed.some((o) => Math.abs(o.x - x) < (o.w + w) / 2 + 3 && Math.abs(o.y - y) < LINE);
  for (const p of points) {
    const w = labelWidth(p.text);
    const x = Math.min(Math.max(p.x, w / 2), WIDTH - w / 2);
    const above = p.y - 10;
    const below = p.y + 16;
    const [first, second, away] = p.y > 72 ? [above, below, -LINE] : [below, above, LINE];
    let y = clashes(x, first, w) && !clashes(x, second, w) ? second : first;
    while (clashes(x, y, w)) y += away;
    placed.push({ x, y, text: p.text, w });
  }
  return placed.map(({ x, y, text }) => ({ x, y, text }));
}

export function TrendChart({ t, overview, names }: { t: TranslateFn; overview: MatchOverview; names: { a: string; b: string } }) {
  const points = overview.trend.points;
  if (points.length < 2) return <p className="muted">{t("analysis.trend.notEnough")}</p>;
  const m = Math.max(1, ...points.map((p) => Math.abs(p.lead)));
  const x = (i: number) => 28 + (i / (points.length - 1)) * 394;
  const y = (lead: number) => 72 - (lead / m) * 50;
  const colour = (lead: number) => (lead > 0 ? "var(--cs2-team-blue)" : lead < 0 ? "var(--cs2-team-amber)" : "var(--cs2-text-muted)");
  const { halftime, regulationEnd } = overview.phaseMeta;
  const otRound = overview.match.hasOvertime ? (regulationEnd !== null ? regulationEnd + 1 : null) : null;
  const annotations: [number, string][] = [];
  const add = (round: number | null, label: string) => {
    if (round === null) return;
    const i = points.findIndex((p) => p.round === round);
    if (i === -1 || annotations.some(([j]) => j === i)) return;
    annotations.push([i, label]);
  };
  add(0, t("analysis.trend.start"));
  add(halftime, t("analysis.trend.half"));
  add(otRound, t("analysis.trend.ot"));
  add(points.at(-1)!.round, t("analysis.trend.end"));
  const labels = placeTrendLabels(annotations.map(([i, text]) => ({ x: x(i), y: y(points[i].lead), text })));
  return (
    <figure className="trend-chart" data-testid="trend-chart">
      <svg viewBox="0 0 432 144" width="100%" overflow="visible" role="img" aria-label={t("analysis.trend.title")}>
        {trendGuides(m).map((g) => (
          <line key={g} x1={28} x2={422} y1={y(g)} y2={y(g)} stroke="var(--cs2-border)" strokeWidth={g === 0 ? 1.4 : 0.6} />
        ))}
        {points.slice(1).map((p, i) => (
          <line key={i} x1={x(i)} y1={y(points[i].lead)} x2={x(i + 1)} y2={y(p.lead)} stroke={colour(p.lead)} strokeWidth={2.4} strokeLinecap="round" />
        ))}
        {points.map((p, i) => (
          <circle key={i} cx={x(i)} cy={y(p.lead)} r={annotations.some(([j]) => j === i) ? 4 : 2.2} fill={colour(p.lead)} />
        ))}
        {labels.map((l) => (
          <text key={l.text} x={l.x} y={l.y} textAnchor="middle" fontSize={LABEL_SIZE} fill="var(--cs2-text-secondary)">
            {l.text}
          </text>
        ))}
      </svg>
      <figcaption className="muted">
        <span>{t("analysis.trend.legendA", { team: names.a })}</span> · <span>{t("analysis.trend.legendB", { team: names.b })}</span>
      </figcaption>
    </figure>
  );
}
