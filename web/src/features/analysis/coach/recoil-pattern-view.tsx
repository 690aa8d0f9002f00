// Recoil patterns: per weapon the average aim offset of each follow-up shot of a spray.
import { useState } from "react";
import { useT } from "../../../lib/i18n/use-t";
import { ReportGate } from "./report-gate";
import { ReportFigures, ReportHead } from "./report-panel";
import { readRecoilReport, type CurvePoint, type RecoilReport } from "../../../lib/api/coach";
import { useReport } from "./use-report";
import { finiteOr } from "../../../lib/numbers";

// 13 drawing units per degree around the centre of a 360-unit chart: ±12° fills it within 24.
export function recoilPoint(p: CurvePoint): [number, number] {
  return [180 + finiteOr(p.yaw, 0) * 13, 180 + finiteOr(p.pitch, 0) * 13];
}

export function RecoilPatternView({ demoPath }: { demoPath: string }) {
  const [state, reload] = useReport("demo/recoil-pattern", demoPath ? { demo_path: demoPath, gap_ticks: 12 } : null, readRecoilReport);
  return (
    <ReportGate state={state} name="recoil" loadingKey="analysis.recoil.loading" failedKey="analysis.recoil.failed" onRetry={reload}>
      {(r) => <RecoilBody key={demoPath} r={r} reload={reload} />}
    </ReportGate>
  );
}

function RecoilBody({ r, reload }: { r: RecoilReport; reload: () => void }) {
  const t = useT();
  const [chosen, setChosen] = useState<string | null>(null);
  const weapons = Object.entries(r.weapons ?? {});
  const current = weapons.find(([w]) => w === chosen) ?? weapons[0];
  const curve = current && Array.isArray(current[1].curve) ? current[1].curve : [];
  const pts = curve.map(recoilPoint);
  return (
    <div className="recoil" data-testid="recoil-view">
      <ReportHead title={t("analysis.recoil.title")} subtitle={t("analysis.recoil.subtitle")} onRefresh={reload} />
      <ReportFigures
        figures={[
          { label: t("analysis.recoil.shots"), value: finiteOr(r.total_shots, 0) },
          { label: t("analysis.recoil.sprays"), value: finiteOr(r.spray_count, 0) },
          { label: t("analysis.recoil.weapons"), value: weapons.length },
        ]}
      />
      {!current ? (
        <p className="empty-state">{t("analysis.recoil.none")}</p>
      ) : (
        <>
          <div className="chips">
            {weapons.map(([w]) => (
              <button key={w} type="button" className={`chip ${w === current[0] ? "chip-active" : ""}`} onClick={() => setChosen(w)}>
                {w}
              </button>
            ))}
          </div>
          <div className="recoil-body">
            <figure className="panel">
              <svg viewBox="0 0 360 360" width="360" height="360" data-testid="recoil-chart">
                <line x1={24} x2={336} y1={180} y2={180} stroke="var(--cs2-border)" strokeDasharray="4 4" />
                <line x1={180} x2={180} y1={24} y2={336} stroke="var(--cs2-border)" strokeDasharray="4 4" />
                <circle cx={180} cy={180} r={3} fill="var(--cs2-text-secondary)" />
                {pts.length >= 2 && (
                  <>
                    <polyline points={pts.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(" ")} fill="none" stroke="var(--cs2-accent)" strokeWidth={2} />
                    {pts.map(([x, y], i) => (
                      <circle key={i} cx={x.toFixed(1)} cy={y.toFixed(1)} r={i === 0 ? 3 : 2} opacity={i === 0 ? 1 : 0.75} fill="var(--cs2-accent)" />
                    ))}
                  </>
                )}
              </svg>
              <figcaption className="muted">{t("analysis.recoil.caption")}</figcaption>
            </figure>
            <aside className="panel">
              <strong>{current[0]}</strong>
              <p>{`${t("analysis.recoil.sprays")}: ${finiteOr(current[1].sprays, 0)}`}</p>
              <p>{`${t("analysis.recoil.shots")}: ${finiteOr(current[1].shots, 0)}`}</p>
              <p>{`${t("analysis.recoil.samples")}: ${finiteOr(curve[0]?.samples, 0)}`}</p>
              <h4>{t("analysis.recoil.guideTitle")}</h4>
              <p className="muted">{t("analysis.recoil.guide")}</p>
            </aside>
          </div>
        </>
      )}
    </div>
  );
}
