// The score-lead line chart of the overview (432 × 144 drawing units).
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { MatchOverview } from "./match-overview";

export function trendGuides(m: number): number[] {
  const raw = m <= 1 ? [-1, 0, 1] : m <= 3 ? [-m, -1, 0, 1, m] : [-m, -Math.round(m / 2), 0, Math.round(m / 2), m];
  return [...new Set(raw)];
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
  return (
    <figure className="trend-chart" data-testid="trend-chart">
      <svg viewBox="0 0 432 144" width="100%" role="img" aria-label={t("analysis.trend.title")}>
        {trendGuides(m).map((g) => (
          <line key={g} x1={28} x2={422} y1={y(g)} y2={y(g)} stroke="var(--cs2-border)" strokeWidth={g === 0 ? 1.4 : 0.6} />
        ))}
        {points.slice(1).map((p, i) => (
          <line key={i} x1={x(i)} y1={y(points[i].lead)} x2={x(i + 1)} y2={y(p.lead)} stroke={colour(p.lead)} strokeWidth={2.4} strokeLinecap="round" />
        ))}
        {points.map((p, i) => {
          const annotated = annotations.find(([j]) => j === i);
          return (
            <g key={i}>
              <circle cx={x(i)} cy={y(p.lead)} r={annotated ? 4 : 2.2} fill={colour(p.lead)} />
              {annotated && (
                <text x={x(i)} y={y(p.lead) > 72 ? y(p.lead) - 10 : y(p.lead) + 16} textAnchor="middle" fontSize="9" fill="var(--cs2-text-secondary)">
                  {annotated[1]}
                </text>
              )}
            </g>
          );
        })}
      </svg>
      <figcaption className="muted">
        <span>{t("analysis.trend.legendA", { team: names.a })}</span> · <span>{t("analysis.trend.legendB", { team: names.b })}</span>
      </figcaption>
    </figure>
  );
}
