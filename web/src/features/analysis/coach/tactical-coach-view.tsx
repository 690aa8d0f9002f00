// The tactical coach: grenade usage, landing zones, repeated throw patterns and tips.
import { Bomb, Cloud, Flame, Sparkles, Zap } from "lucide-react";
import { readCoachReport, type CoachReport } from "../../../lib/api/coach";
import { useT } from "../../../lib/i18n/use-t";
import { ReportGate } from "./report-gate";
import { ReportFigures, ReportHead } from "./report-panel";
import { useReport } from "./use-report";
import { finiteOr } from "../../../lib/numbers";


const ICONS = { smoke: Cloud, flash: Zap, he: Bomb, molotov: Flame, decoy: Sparkles } as const;
const KindIcon = ({ kind }: { kind: string }) => {
  const Icon = ICONS[kind as keyof typeof ICONS] ?? Bomb;
  return <Icon size={14} />;
};

export function TacticalCoachView({ demoPath, mapName }: { demoPath: string; mapName: string }) {
  const [state, reload] = useReport("demo/tactical-coach", demoPath ? { demo_path: demoPath, tick_rate: 64 } : null, readCoachReport);
  return (
    <ReportGate state={state} name="coach" loadingKey="analysis.coach.loading" failedKey="analysis.coach.failed" onRetry={reload}>
      {(r) => <CoachBody r={r} mapName={mapName} reload={reload} />}
    </ReportGate>
  );
}

function CoachBody({ r, mapName, reload }: { r: CoachReport; mapName: string; reload: () => void }) {
  const t = useT();
  const usage = r.usage;
  const byKind = Object.entries(usage.by_kind);
  const zones = Object.entries(r.hot_zones);
  const patterns = r.repeated_patterns;
  const insights = r.insights;
  return (
    <div className="coach" data-testid="coach-view">
      <ReportHead
        title={t("analysis.coach.title")}
        subtitle={t("analysis.coach.subtitle", { map: r.map || mapName || t("analysis.ws.unknownMap"), rounds: finiteOr(usage.rounds_used, 0) })}
        onRefresh={reload}
      />
      <ReportFigures
        figures={[
          { label: t("analysis.coach.throws"), value: finiteOr(usage.total_throws, 0) },
          { label: t("analysis.coach.withTrajectory"), value: finiteOr(usage.throws_with_trajectory, 0) },
          { label: t("analysis.coach.patterns"), value: patterns.length },
        ]}
      />
      {insights.length > 0 && (
        <section className="panel">
          <h4>{t("analysis.coach.tips")}</h4>
          <ul>
            {insights.map((text, i) => (
              <li key={i}>{text}</li>
            ))}
          </ul>
        </section>
      )}
      <section className="panel">
        <h4>{t("analysis.coach.breakdown")}</h4>
        {byKind.length ? (
          <div className="chips">
            {byKind.map(([kind, count]) => (
              <span key={kind} className="chip">
                <KindIcon kind={kind} /> {kind} <span className="count-chip">{finiteOr(count, 0)}</span>
              </span>
            ))}
          </div>
        ) : (
          <p className="muted">{t("analysis.coach.noGrenades")}</p>
        )}
      </section>
      <section className="panel">
        <h4>{t("analysis.coach.zones")}</h4>
        {zones.length ? (
          zones.map(([kind, list]) => (
            <div key={kind} className="zone-row">
              <KindIcon kind={kind} /> <strong>{kind}</strong>
              {(Array.isArray(list) ? list : []).slice(0, 3).map((z, i) => (
                <span key={i} className="mono muted">{`(${finiteOr(z.x, 0)}, ${finiteOr(z.y, 0)}) ${finiteOr(z.count, 0)}×`}</span>
              ))}
            </div>
          ))
        ) : (
          <p className="muted">{t("analysis.coach.noGrenades")}</p>
        )}
      </section>
      {patterns.length > 0 && (
        <section className="panel">
          <h4>{t("analysis.coach.repeated")}</h4>
          {patterns.map((p, i) => (
            <div key={i} className="zone-row">
              <strong>{p.actor}</strong> <KindIcon kind={p.kind} /> {p.kind} <span>{t("analysis.coach.patternLine", { times: finiteOr(p.times, 0), rounds: finiteOr(p.rounds, 0) })}</span>
              <span className="mono muted">{`(${finiteOr(p.x, 0)}, ${finiteOr(p.y, 0)})`}</span>
            </div>
          ))}
        </section>
      )}
    </div>
  );
}
