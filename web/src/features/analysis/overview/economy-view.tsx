// Equipment values per round with buy-type bands, and the round-by-round economy list.
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { NormalizedWorkspace, TeamKey } from "./normalize-workspace";
import { buyKind, buyLabel, hasBuy, money, roundWinnerText, teamBuy, teamColor } from "./view-format";

const BAND: Record<string, string> = { pistol: "#f59e0b", eco: "#64748b", semi: "#06b6d4", force: "#f43f5e", full: "#22c55e" };
const W = 1100;
const H = 300;
const M = { left: 60, right: 20, top: 22, bottom: 42 };

export function EconomyView({ t, ws, onOpenRound }: { t: TranslateFn; ws: NormalizedWorkspace; onOpenRound: (n: number) => void }) {
  const names = { a: ws.team_a_name, b: ws.team_b_name };
  if (!ws.rounds.length)
    return (
      <section className="panel">
        <h3 className="panel-title">{t("analysis.economy.trendTitle")}</h3>
        <p className="muted">{t("analysis.rounds.none")}</p>
      </section>
    );
  const values = ws.rounds.flatMap((r) => [Number(r.team_a_equipment_value ?? 0), Number(r.team_b_equipment_value ?? 0)]);
  const max = Math.max(10_000, ...values.filter(Number.isFinite));
  const n = ws.rounds.length;
  const plotW = W - M.left - M.right;
  const plotH = H - M.top - M.bottom;
  // Each round owns an equal band of the plot with its point in the middle, so the bands end
  // at the plot's edges and never reach under the money labels left of it.
  const band = plotW / n;
  const x = (i: number) => M.left + (i + 0.5) * band;
  const y = (v: number) => M.top + plotH - (Math.max(0, v) / max) * plotH;
  // A team's points only where it has data.
  const points = (k: TeamKey) =>
    ws.rounds.flatMap((r, i) => (hasBuy(k === "a" ? r.team_a_economy : r.team_b_economy) ? [[x(i), y(Number((k === "a" ? r.team_a_equipment_value : r.team_b_equipment_value) ?? 0))]] : []));
  return (
    <div className="economy-view" data-testid="economy-view">
      <section className="panel">
        <h3 className="panel-title">{t("analysis.economy.trendTitle")}</h3>
        <svg viewBox={`0 0 ${W} ${H}`} width="100%" role="img" aria-label={t("analysis.economy.trendTitle")}>
          {ws.rounds.map((r, i) =>
            hasBuy(r.team_a_economy) ? <rect key={r.round_number} x={x(i) - band / 2} y={M.top} width={band} height={plotH} fill={BAND[buyKind(r.team_a_economy)]} opacity={0.62} /> : null,
          )}
          {[0, 0.5, 1].map((f) => (
            <g key={f}>
              <line x1={M.left} x2={W - M.right} y1={y(max * f)} y2={y(max * f)} stroke="var(--cs2-border)" strokeWidth={0.6} />
              <text x={M.left - 8} y={y(max * f) + 4} textAnchor="end" fontSize="11" fill="var(--cs2-text-secondary)">
                {money(max * f)}
              </text>
            </g>
          ))}
          {(["a", "b"] as TeamKey[]).map((k) => (
            <g key={k}>
              <polyline points={points(k).map(([px, py]) => `${px},${py}`).join(" ")} fill="none" stroke={teamColor(k)} strokeWidth={2} />
              {points(k).map(([px, py], i) => (
                <circle key={i} cx={px} cy={py} r={3.5} fill={teamColor(k)} />
              ))}
            </g>
          ))}
          {ws.rounds.map((r, i) => (
            <text key={r.round_number} x={x(i)} y={H - M.bottom + 18} textAnchor="middle" fontSize="10" fill="var(--cs2-text-muted)">{`R${r.round_number}`}</text>
          ))}
        </svg>
        <p className="legend muted">
          <span style={{ color: teamColor("a") }}>● {names.a}</span> <span style={{ color: teamColor("b") }}>● {names.b}</span> · {t("analysis.economy.bandLegend")}{" "}
          {Object.keys(BAND).map((k) => (
            <span key={k} style={{ color: BAND[k] }}>
              ■ {buyLabel(t, k)}{" "}
            </span>
          ))}
        </p>
      </section>
      <section className="panel">
        <h3 className="panel-title">{t("analysis.economy.listTitle")}</h3>
        {ws.rounds.map((r) => (
          <button key={r.round_number} type="button" className="round-row" data-testid="economy-row" onClick={() => onOpenRound(r.round_number)}>
            <span className="mono">{`R${r.round_number} ${r.team_a_score_after}:${r.team_b_score_after}`}</span>
            <span>{roundWinnerText(t, r.winner_team_key, names)}</span>
            <span style={{ color: teamColor("a") }}>{teamBuy(t, r.team_a_economy, r.team_a_equipment_value)}</span>
            <span style={{ color: teamColor("b") }}>{teamBuy(t, r.team_b_economy, r.team_b_equipment_value)}</span>
          </button>
        ))}
      </section>
    </div>
  );
}
