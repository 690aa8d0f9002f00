// The strip that previews the segments of one queue item, with its summary and estimate.
import { useState } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { Pacing } from "../lib/pacing";
import { buildPlanStrip, clipSegmentPlan, estimateClipDuration, estimateText, formatStripSeconds, isTimelineRoundClip, type PlanPreview } from "../lib/queue-estimates";
import { isDefuseClip, isGroupReplayActive, isRoundDeathCompilation } from "../lib/recording-requests";
import type { QueueItem } from "../stores/use-recording-queue-store";

const VISIBLE = 6;

function summaryKey(item: QueueItem, pacing: Pacing): string {
  const clip = item.clipData ?? {};
  if (isDefuseClip(clip)) return "queue.stripDefuse";
  if (isGroupReplayActive(item)) return clip.compilation_kind === "all_deaths" ? "queue.povTimingDeathGroup" : "queue.povTimingGroup";
  if (isRoundDeathCompilation(clip)) return "queue.planSummary_rounds";
  if (isTimelineRoundClip(clip)) return "queue.planSummary_whole_round";
  const plan = clipSegmentPlan(item, pacing);
  return plan ? `queue.planSummary_${plan.variant}` : "queue.planSummary_default";
}

export function PlanStrip({ item, pacing, preview, t }: { item: QueueItem; pacing: Pacing; preview?: PlanPreview; t: TranslateFn }) {
  const [expanded, setExpanded] = useState(false);
  const needsPlan = isGroupReplayActive(item) || isRoundDeathCompilation(item.clipData);
  if (needsPlan && preview?.status === "loading") return <p className="hint" data-testid="plan-loading">{t("ftd.planLoading")}</p>;
  if (needsPlan && preview?.status === "error") {
    return (
      <p className="text-error" data-testid="plan-error">
        {t(preview.errorKey === "ftd.planFailed" ? "ftd.planFailed" : preview.errorKey)}{" "}
        <button type="button" className="link" onClick={preview.retry}>
          {t("ftd.planRetry")}
        </button>
      </p>
    );
  }
  const segments = buildPlanStrip(item, pacing, preview, t);
  const shown = expanded ? segments : segments.slice(0, VISIBLE);
  const hidden = segments.length - VISIBLE;
  const estimate = estimateClipDuration(item, pacing, preview);
  const victims = Array.isArray(item.clipData?.victims) ? item.clipData.victims.length : 0;
  return (
    <div className="plan-strip" data-testid="plan-strip">
      <div className={expanded ? "plan-strip-grid" : "plan-strip-row"}>
        {shown.map((s, i) => (
          <span key={i} className={`plan-seg plan-${s.tone}`} style={{ flex: s.flex }} data-testid="plan-seg" title={s.label}>
            <span className="plan-seg-label">{s.label}</span>
            {s.sec > 0 && <span className="plan-seg-sec mono">{formatStripSeconds(s.sec)}</span>}
          </span>
        ))}
      </div>
      {hidden > 0 && (
        <button type="button" className="link" onClick={() => setExpanded((v) => !v)}>
          {expanded ? t("queue.stripCollapse") : t("queue.stripExpand", { n: hidden })}
        </button>
      )}
      <p className="hint" data-testid="plan-summary">
        {t(summaryKey(item, pacing), { n: victims })} · {t("queue.planEstimate", { time: estimateText(estimate, isRoundDeathCompilation(item.clipData ?? {})) })}
      </p>
    </div>
  );
}
