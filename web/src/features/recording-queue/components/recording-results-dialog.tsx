// The results of a batch recording: one row per recorded clip with its preview, facts,
// failure reason, output path, and the restore status of the game files.
import { useEffect, useMemo, useRef, useState } from "react";
import { AlertTriangle, Check, CheckCircle2, Copy, FolderOpen, Info, XCircle } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import { apiClient } from "../../../lib/api-client";
import { recordedClipStreamUrl } from "../../../lib/api-urls";
import { desktopBridge } from "../../../lib/desktop-bridge";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { localizeItemList } from "../../../lib/items/weapon-catalog";
import { isAbortedRow, recordingFailureReasonKey, summarizeConfigRecovery, summarizePovRecovery, type RecordingResult } from "../lib/batch-outcome";
import { clipDisplayTitle, clipDurationSec, shortPerspectiveLabel, victimPovCount } from "../../../lib/montage/clip-text";
import { clipKindLabel, kindBadgeStyle, kindLabelKey } from "../../../lib/montage/clip-kinds";
import type { JsonObject } from "../../../lib/api/narrow";

const rowKey = (r: RecordingResult) => String(r.request_id ?? r.recorded_clip_id ?? r._index);
const fmt = (sec: number | null | undefined) => (typeof sec === "number" && Number.isFinite(sec) ? `${sec.toFixed(1)}s` : "--");
const baseName = (p: unknown) => String(p ?? "").split(/[\\/]/).pop() ?? "";
const positiveId = (v: unknown) => Number.isFinite(Number(v)) && Number(v) > 0;

function clipView(r: RecordingResult): JsonObject {
  const item = (r._queueItem ?? {}) as JsonObject;
  const clip = { ...((item.clipData as JsonObject) ?? {}) };
  if (r.recorded_clip_id !== undefined) clip.recorded_clip_id = r.recorded_clip_id;
  if (r.output_path !== undefined) clip.output_path = r.output_path;
  if (r.recorded_clip_duration_sec !== undefined) clip.duration_sec = r.recorded_clip_duration_sec;
  for (const k of ["pov_hud_enabled", "recording_perspective", "victim_pov_segments", "planned_segments"]) if (r[k] !== undefined) clip[k] = r[k];
  clip.player_name ??= item.targetPlayer;
  clip.demo_filename ??= item.demoFilename;
  clip.clip_id ??= item.clipId;
  return clip;
}

function PreviewTile({ result, duration, onDuration, onUnavailable, t }: { result: RecordingResult; duration: string; onDuration: (d: number) => void; onUnavailable: () => void; t: TranslateFn }) {
  const [failed, setFailed] = useState(false);
  const ref = useRef<HTMLVideoElement>(null);
  const playable = result.success === true && positiveId(result.recorded_clip_id) && !failed;
  return (
    <div className="rec-result-preview">
      {playable ? (
        <video
          ref={ref}
          muted
          playsInline
          preload="auto"
          src={recordedClipStreamUrl(result.recorded_clip_id as number)}
          onLoadedMetadata={() => {
            const d = ref.current?.duration ?? 0;
            if (Number.isFinite(d) && d > 0.05) {
              onDuration(d);
              if (ref.current) ref.current.currentTime = Math.min(0.5, 0.12 * d);
            } else {
              setFailed(true);
              onUnavailable();
            }
          }}
          onError={() => {
            setFailed(true);
            onUnavailable();
          }}
        />
      ) : (
        <div className="rec-result-placeholder">{t("queue.modalPreviewUnavailable")}</div>
      )}
      <span className="rec-result-duration">{duration}</span>
    </div>
  );
}

function CopyPath({ path, t }: { path: string; t: TranslateFn }) {
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    try {
      if (desktopBridge) await desktopBridge.writeClipboardText(path);
      else await navigator.clipboard.writeText(path);
      setCopied(true);
      setTimeout(() => setCopied(false), 1500);
    } catch {
      // the path stays visible for manual copying
    }
  };
  return (
    <div className="rec-result-path">
      <code className="mono">{path}</code>
      <button type="button" className="icon-button" title={t("queue.modalCopyPath")} aria-label={t("queue.modalCopyPath")} onClick={copy}>
        {copied ? <Check size={14} /> : <Copy size={14} />}
      </button>
      <button
        type="button"
        className="icon-button"
        title={t("queue.modalRevealPath")}
        aria-label={t("queue.modalRevealPath")}
        onClick={() => void apiClient.post("reveal-file-in-explorer", { path }).catch(() => undefined)}
      >
        <FolderOpen size={14} />
      </button>
    </div>
  );
}

export function RecordingResultsDialog({
  open,
  results,
  onClose,
  onClearAndClose,
  locale,
  t,
}: {
  open: boolean;
  results: RecordingResult[] | null;
  onClose: () => void;
  onClearAndClose: () => void;
  locale: string;
  t: TranslateFn;
}) {
  const list = useMemo(() => results ?? [], [results]);
  const [detected, setDetected] = useState<Record<string, number>>({});
  const [unavailable, setUnavailable] = useState<Record<string, true>>({});
  const written = useRef(new Set<string>());
  useEffect(() => {
    setDetected({});
    setUnavailable({});
  }, [open, results]);

  const report = (r: RecordingResult, d: number) => {
    const key = rowKey(r);
    setDetected((prev) => (prev[key] !== undefined && Math.abs(prev[key] - d) <= 0.05 ? prev : { ...prev, [key]: d }));
    if (positiveId(r.recorded_clip_id)) {
      const mark = `${r.recorded_clip_id}:${d.toFixed(3)}`;
      if (written.current.has(mark)) return;
      written.current.add(mark);
      apiClient.patch(`recorded-clips/${r.recorded_clip_id}/duration`, { duration_sec: d }).catch(() => written.current.delete(mark));
    }
  };

  if (!open) return null;
  const S = list.filter((r) => r.success === true).length;
  const A = list.filter(isAbortedRow).length;
  const F = list.length - S - A;
  const icon = F > 0 && S === 0 ? <XCircle size={18} className="tone-error" /> : F > 0 || A > 0 ? <AlertTriangle size={18} className="tone-warn" /> : list.length ? <CheckCircle2 size={18} className="tone-ok" /> : <Info size={18} />;
  // A clip whose preview cannot load keeps its recorded length instead of holding the total back.
  const pending = list.some((r) => r.success === true && positiveId(r.recorded_clip_id) && detected[rowKey(r)] === undefined && !unavailable[rowKey(r)]);
  const total = pending
    ? "--"
    : fmt(list.reduce((s, r) => s + (detected[rowKey(r)] ?? (r.success === true ? (clipDurationSec(clipView(r)) ?? 0) : 0)), 0));
  const pov = summarizePovRecovery(list);
  const config = summarizeConfigRecovery(list);
  const configParams = config.state === "restored" ? { checked: config.checkedFiles, restored: config.restoredFiles } : { n: config.failureCount };

  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      maxWidth="6xl"
      maxHeight="90vh"
      icon={icon}
      title={`${t("queue.modalTitle")} · ${t("queue.modalHeaderSaved", { n: S })}`}
      subtitle={`${t("queue.modalDurationTotal", { duration: total })} · ${t("queue.modalSuccess", { n: S, total: list.length })}`}
      closeLabel={t("common.close")}
      footer={
        <>
          <Button variant="secondary" onClick={onClearAndClose}>
            {t("queue.modalClearAndClose")}
          </Button>
          <Button onClick={onClose}>{t("queue.modalClose")}</Button>
        </>
      }
    >
      <div className="rec-results" data-testid="recording-results">
        {pov.enabled && pov.state !== "restored" && <div className="rec-alert rec-alert-warn">{t("queue.vpkRecoveryPending")}</div>}
        <div className={`rec-alert rec-config-${config.state}`} data-testid="config-recovery">
          <strong>{t(`queue.configRecovery.${config.state}.title`)}</strong>
          <span>{t(`queue.configRecovery.${config.state}.desc`, configParams)}</span>
        </div>
        {(F > 0 || A > 0) && (
          <p className="rec-counts">
            {F > 0 && t("queue.modalFailed", { n: F })} {A > 0 && t("queue.modalAborted", { n: A })}
          </p>
        )}
        {list.map((r) => {
          const clip = clipView(r);
          const key = rowKey(r);
          const kind = clipKindLabel(clip);
          const povCount = victimPovCount(clip);
          const ok = r.success === true;
          const aborted = isAbortedRow(r);
          const duration = fmt(detected[key] ?? clipDurationSec(clip));
          const weapons = localizeItemList(clip.weapon_used, locale).join(" / ");
          const victims = Array.isArray(clip.victims) ? clip.victims.filter(Boolean).join("、") : "";
          const death = clip.category === "fail" || clip.timeline_record_kind === "death";
          const combat = death
            ? clip.killer_name
              ? weapons
                ? t("queue.modalCombatKilledByWeapon", { name: clip.killer_name, weapon: weapons })
                : t("queue.modalCombatKilledBy", { name: clip.killer_name })
              : ""
            : victims
              ? weapons
                ? t("queue.modalCombatKill", { weapon: weapons, names: victims })
                : t("montage.combatKills", { names: victims })
              : "";
          const tags = [...new Set([...(Array.isArray(clip.context_tags) ? clip.context_tags : []), ...(Array.isArray(clip.tags) ? clip.tags : [])].map(String))];
          return (
            <div key={key} className={`rec-result-row ${ok ? "" : "rec-result-failed"}`} data-testid="recording-result-row">
              <PreviewTile result={r} duration={duration} onDuration={(d) => report(r, d)} onUnavailable={() => setUnavailable((u) => ({ ...u, [key]: true }))} t={t} />
              <div className="rec-result-body">
                <div className="rec-result-head">
                  <span className={`rec-chip rec-chip-${kindBadgeStyle(kind)}`}>{t(kindLabelKey(kind))}</span>
                  <strong>{String(clip.player_name ?? "")}</strong>
                  {!ok && <span className="rec-chip rec-chip-rose">{aborted ? t("queue.modalItemAborted") : t("queue.modalFailed", { n: 1 })}</span>}
                </div>
                <div className="rec-result-facts muted">
                  {[
                    `${t("queue.modalDemo")} ${baseName(clip.demo_filename)}`,
                    String(clip.map_name ?? ""),
                    clip.round !== undefined && clip.round !== null ? `R${clip.round}` : "",
                    t("montage.killCount", { count: clip.kill_count ?? 0 }),
                    duration,
                  ]
                    .filter((part) => part.trim() !== "")
                    .join(" · ")}
                </div>
                <div className="rec-result-combat">{combat || clipDisplayTitle(clip, t)}</div>
                {ok && (
                  <div className="rec-chip-rows">
                    <span className="muted">{t("queue.modalRecordingSettings")}</span>
                    <span className="rec-chip">{shortPerspectiveLabel(clip, t)}</span>
                    {clip.pov_hud_enabled === true && <span className="rec-chip">HUD</span>}
                    {povCount > 0 && <span className="rec-chip">{t("montage.perspectiveVictimSuffix", { count: povCount })}</span>}
                    {tags.length > 0 && <span className="muted">{t("queue.modalHighlightTags")}</span>}
                    {tags.map((tag) => (
                      <span key={tag} className="rec-chip">
                        {tag}
                      </span>
                    ))}
                  </div>
                )}
                {!ok && !aborted && (
                  <div className="text-error" data-testid="recording-failure-reason">
                    {t(recordingFailureReasonKey(r))}
                  </div>
                )}
                {ok && typeof r.output_path === "string" && r.output_path && <CopyPath path={r.output_path} t={t} />}
              </div>
            </div>
          );
        })}
      </div>
    </ModalDialog>
  );
}
