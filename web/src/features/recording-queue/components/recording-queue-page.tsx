// The recording queue page: statistics, search and filters, reordering, session pacing with
// bulk replay toggles, an inspector for one item and the dock that runs the batch.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Clapperboard, Film, GripVertical, Keyboard, Search, Square, Trash2, X } from "lucide-react";
import { Link } from "react-router";
import { SliderRow } from "../../../components/recording/setting-rows";
import { Button } from "../../../components/ui/button";
import { PageContainer } from "../../../components/ui/page-container";
import { settingsApi } from "../../../lib/api/settings";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { isFullyPosthumous } from "../../../lib/posthumous-kills";
import { useRecordingPlanPreviews } from "../hooks/use-recording-plan-previews";
import { clipDisplayTitle } from "../../../lib/montage/clip-text";
import { clipRoundSummary } from "../lib/round-summary";
import { isTimelineClip } from "../../../lib/montage/clip-kinds";
import { isKillerPovEligible, isVictimPovEligible } from "../lib/pacing";
import { estimateClipDuration, estimateText, queueTotalEstimate } from "../lib/queue-estimates";
import { isDefuseClip, isRoundDeathCompilation } from "../lib/recording-requests";
import { useRecordingQueueStore, type QueueItem } from "../stores/use-recording-queue-store";
import { QueueInspector } from "./queue-inspector";
import "../recording-queue.css";

export interface RecordingQueuePageProps {
  queue: QueueItem[];
  removeFromQueue: (id: string) => void;
  clearQueue: () => void;
  batchRecording: boolean;
  recordingAbortRequested: boolean;
  // The backend's words when recording is not offered on this system.
  recordingUnavailable?: string | null;
  openBatchWarmup: () => void;
  handleAbortBatchRecording: () => void;
  uploadedDemos: unknown[];
  parsedMatches: unknown[];
  demoLibraryItems: unknown[];
  locale: string;
  background?: ReactNode;
  t: TranslateFn;
}

type Category = "all" | "highlight" | "fail" | "meme_death" | "compilation" | "timeline";
const CATEGORIES: [Category, string][] = [
  ["all", "queue.filterAllShort"],
  ["highlight", "queue.rowCatHighlight"],
  ["fail", "queue.rowCatFail"],
  ["meme_death", "queue.rowCatMemeDeath"],
  ["compilation", "queue.rowCatCompilation"],
  ["timeline", "queue.rowCatTimeline"],
];

const categoryOf = (item: QueueItem): string => (isTimelineClip(item.clipData ?? {}) ? "timeline" : String(item.clipData?.category || "other"));

function matchesSearch(item: QueueItem, q: string): boolean {
  if (!q) return true;
  const c = item.clipData ?? {};
  const hay = [item.demoFilename, item.demoPath, item.targetPlayer, c.player_name, c.map_name, c.queue_summary_line, c.category, ...(Array.isArray(c.context_tags) ? c.context_tags : [])]
    .map((v) => String(v ?? ""))
    .join(" ")
    .toLowerCase();
  return hay.includes(q);
}

const povOn = (item: QueueItem) => !isFullyPosthumous(item.clipData) && !isDefuseClip(item.clipData);

export function RecordingQueuePage(props: RecordingQueuePageProps) {
  const { queue, batchRecording, t } = props;
  const globalPacing = useRecordingQueueStore((s) => s.globalPacing);
  const store = useRecordingQueueStore.getState;
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [dragIndex, setDragIndex] = useState<number | null>(null);
  const [dropIndex, setDropIndex] = useState<number | null>(null);
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState<Category>("all");
  const [defaultsOpen, setDefaultsOpen] = useState(false);
  const [obsConfigured, setObsConfigured] = useState(false);
  // What the quick check says no setting can provide here: recording needs OBS and the game.
  const [notOffered, setNotOffered] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    settingsApi.getQuickCheck().then(
      (check) => {
        if (!live) return;
        setObsConfigured(check?.obs_configured === true);
        setNotOffered(check?.unavailable?.obs_configured ?? check?.unavailable?.cs2_path_ok ?? null);
      },
      () => live && setObsConfigured(false),
    );
    return () => {
      live = false;
    };
  }, []);

  const previews = useRecordingPlanPreviews(queue, globalPacing, props.uploadedDemos, props.parsedMatches, props.demoLibraryItems);
  const estimates = useMemo(() => new Map(queue.map((i) => [i.id, estimateClipDuration(i, globalPacing, previews[i.id])])), [queue, globalPacing, previews]);
  const total = queueTotalEstimate([...estimates.values()]);
  const q = search.trim().toLowerCase();
  const filtered = queue.filter((i) => matchesSearch(i, q) && (category === "all" || categoryOf(i) === category));
  const selected = queue.find((i) => i.id === selectedId) ?? queue[0] ?? null;
  const canReorder = queue.length > 1 && !batchRecording && !q && category === "all";
  const counts = new Map<string, number>();
  for (const i of queue) counts.set(categoryOf(i), (counts.get(categoryOf(i)) ?? 0) + 1);
  const playbackCount = queue.filter(povOn).reduce((n, i) => n + (i.pacing_override?.victim_pov === true ? 1 : 0) + (i.pacing_override?.killer_pov === true ? 1 : 0), 0);
  const demos = new Set(queue.map((i) => i.demoPath || i.demoFilename || "")).size;
  const victimEligible = queue.filter((i) => isVictimPovEligible(i.clipData));
  const killerEligible = queue.filter((i) => isKillerPovEligible(i.clipData));
  const victimOn = victimEligible.filter((i) => i.pacing_override?.victim_pov === true).length;
  const killerOn = killerEligible.filter((i) => i.pacing_override?.killer_pov === true).length;
  const g = (k: string, d: number) => (typeof globalPacing[k] === "number" && Number.isFinite(globalPacing[k]) ? (globalPacing[k] as number) : d);
  const status = batchRecording ? "queue.statusRecording" : queue.length ? "queue.statusPending" : "queue.statusDone";
  const unavailable = props.recordingUnavailable ?? notOffered;

  const actions = {
    updateItemPacing: (id: string, patch: Record<string, unknown>) => store().updateItemPacing(id, patch),
    clearItemPacingKeys: (id: string, keys: string[]) => store().clearItemPacingKeys(id, keys),
    removeFromQueue: props.removeFromQueue,
    select: setSelectedId,
  };

  return (
    <div className="page-with-background queue-page">
      {props.background}
      <PageContainer className="queue-container">
        <section className="queue-header panel" data-testid="queue-header">
          <div>
            <h1 className="page-title">{t("queue.pageTitle")}</h1>
            <p className="page-subtitle">{t("queue.pageSubtitle")}</p>
          </div>
          <dl className="queue-stats">
            <div>
              <dt>{t("queue.statClips")}</dt>
              <dd data-testid="stat-clips">{queue.length}</dd>
            </div>
            <div>
              <dt>{t("queue.statDuration")}</dt>
              <dd data-testid="stat-duration">{estimateText(total || null)}</dd>
            </div>
            <div>
              <dt>{t("queue.statPlayback")}</dt>
              <dd data-testid="stat-playback">{playbackCount}</dd>
            </div>
            <div>
              <dt>{t("queue.statDemos")}</dt>
              <dd>{demos}</dd>
            </div>
            <div>
              <dt>{t("queue.statStatus")}</dt>
              <dd>{t(status)}</dd>
            </div>
            <div>
              <dt>OBS</dt>
              <dd data-testid="stat-obs">{t(obsConfigured ? "queue.obsConfigured" : "queue.obsNotConfigured")}</dd>
            </div>
          </dl>
        </section>

        {queue.length === 0 ? (
          <div className="empty-state" data-testid="queue-empty">
            <Film size={28} />
            <h3>{t("queue.emptyTitle")}</h3>
            <p>{t("queue.emptyBody")}</p>
            <Link className="link" to="/library">
              {t("queue.emptyLinkLibrary")}
            </Link>
          </div>
        ) : (
          <>
            <div className="queue-toolbar">
              <label className="search-field">
                <Search size={14} />
                <input value={search} placeholder={t("queue.searchPlaceholder")} onChange={(e) => setSearch(e.target.value)} data-testid="queue-search" />
                {search && (
                  <button type="button" className="icon-button" onClick={() => setSearch("")} aria-label={t("common.close")}>
                    <X size={12} />
                  </button>
                )}
              </label>
              <div className="segmented" data-testid="queue-filter">
                {CATEGORIES.filter(([c]) => c === "all" || counts.get(c) || c === category).map(([c, key]) => (
                  <button type="button" key={c} className={category === c ? "segment-active" : ""} onClick={() => setCategory(c)}>
                    {t(key)} {c === "all" ? queue.length : counts.get(c) ?? 0}
                  </button>
                ))}
              </div>
              <div className="queue-defaults-summary" data-testid="defaults-summary">
                <span className="muted">{t("queue.defaultsSummaryLabel")}</span>
                <span className="mono">
                  {g("pre_first_sec", 2)}s · {g("post_last_sec", 1)}s · {g("max_gap_sec", 12)}s
                </span>
                <Button size="sm" variant="ghost" onClick={() => setDefaultsOpen((v) => !v)} disabled={batchRecording}>
                  {t(defaultsOpen ? "queue.defaultsClose" : "queue.defaultsEdit")}
                </Button>
              </div>
            </div>
            {defaultsOpen && (
              <section className="panel queue-defaults" data-testid="queue-defaults">
                <h3>{t("queue.defaultsTitle")}</h3>
                <p className="hint">{t("queue.defaultsDesc")}</p>
                <SliderRow title={t("settings.presetPreLabel")} value={g("pre_first_sec", 2)} min={0} max={20} step={0.1} unit="s" disabled={batchRecording} onChange={(v) => store().setGlobalPacing({ pre_first_sec: Math.min(20, Math.max(0, v)) })} />
                <SliderRow title={t("settings.presetPostLabel")} value={g("post_last_sec", 1)} min={0} max={10} step={0.1} unit="s" disabled={batchRecording} onChange={(v) => store().setGlobalPacing({ post_last_sec: Math.min(10, Math.max(0, v)) })} />
                <SliderRow title={t("settings.presetGapLabel")} value={g("max_gap_sec", 12)} min={2} max={150} step={0.5} unit="s" disabled={batchRecording} onChange={(v) => store().setGlobalPacing({ max_gap_sec: Math.min(150, Math.max(2, v)) })} />
                <div className="queue-bulk">
                  <Button variant="secondary" size="sm" disabled={!victimEligible.length || batchRecording} onClick={() => store().toggleVictimPovForAllHighlightsInQueue()} data-testid="bulk-victim">
                    {t(victimEligible.length && victimOn === victimEligible.length ? "queue.defaultsVictimOff" : "queue.defaultsVictimOn")} {victimOn}/{victimEligible.length}
                  </Button>
                  <Button variant="secondary" size="sm" disabled={!killerEligible.length || batchRecording} onClick={() => store().toggleKillerPovForAllEligibleInQueue()} data-testid="bulk-killer">
                    {t(killerEligible.length && killerOn === killerEligible.length ? "queue.defaultsKillerOff" : "queue.defaultsKillerOn")} {killerOn}/{killerEligible.length}
                  </Button>
                  <Button variant="ghost" size="sm" disabled={batchRecording} onClick={() => store().resetGlobalPacing()}>
                    {t("queue.defaultsReset")}
                  </Button>
                </div>
              </section>
            )}
            <div className="queue-body">
              <section className="queue-list panel">
                <header className="queue-list-head">
                  <span data-testid="queue-list-title">{t(q || category !== "all" ? "queue.reorderFilterHint" : canReorder ? "queue.reorderHintShort" : "queue.listTitle")}</span>
                  <span className="muted">{t("queue.filterCount", { shown: filtered.length, total: queue.length })}</span>
                </header>
                {filtered.length === 0 ? (
                  <div className="empty-state">
                    <h4>{t("queue.filterEmptyTitle")}</h4>
                    <p className="hint">{t("queue.filterEmptyHint")}</p>
                  </div>
                ) : (
                  <ol className="queue-rows">
                    {filtered.map((item) => {
                      const index = queue.indexOf(item);
                      const clip = item.clipData ?? {};
                      const est = estimates.get(item.id) ?? null;
                      const ftd = isRoundDeathCompilation(clip);
                      const roundText = ftd
                        ? clipRoundSummary(item, clip, t)
                        : clip.round === undefined || clip.round === null
                          ? ""
                          : `${t("queue.roundLabel", { n: clip.round })}${clip.score_own !== undefined && clip.score_opp !== undefined ? ` · ${clip.score_own}:${clip.score_opp}` : ""}`;
                      const o = item.pacing_override ?? {};
                      const edited = ["pre_first_sec", "post_last_sec", "max_gap_sec"].some((k) => o[k] !== undefined);
                      return (
                        <li
                          key={item.id}
                          className={`queue-row ${selected?.id === item.id ? "queue-row-selected" : ""} ${dropIndex === index ? "queue-row-drop" : ""}`}
                          data-testid="queue-row"
                          data-item-id={item.id}
                          draggable={canReorder}
                          onClick={() => setSelectedId(item.id)}
                          onDragStart={(e) => {
                            e.dataTransfer.setData("text/plain", String(index));
                            setDragIndex(index);
                          }}
                          onDragOver={(e) => {
                            if (!canReorder) return;
                            e.preventDefault();
                            setDropIndex(index);
                          }}
                          onDragLeave={() => setDropIndex(null)}
                          onDrop={(e) => {
                            e.preventDefault();
                            const from = Number(e.dataTransfer.getData("text/plain") || dragIndex);
                            store().reorderQueue(from, index);
                            setDragIndex(null);
                            setDropIndex(null);
                          }}
                          onDragEnd={() => {
                            setDragIndex(null);
                            setDropIndex(null);
                          }}
                        >
                          {canReorder ? (
                            <span className="queue-handle" title={t("queue.rowDragTitle")} data-testid="drag-handle">
                              <GripVertical size={14} />
                            </span>
                          ) : (
                            <span className="queue-position mono">{index + 1}</span>
                          )}
                          <Clapperboard size={14} className={`cat-${categoryOf(item)}`} />
                          <span className="queue-row-main">
                            <span className="queue-row-title">{clipDisplayTitle(clip, t)}</span>
                            <span className="queue-row-facts muted">{[item.targetPlayer, clip.map_name, roundText].filter(Boolean).join(" · ")}</span>
                          </span>
                          <span className="queue-row-est mono" data-testid="row-estimate">
                            {estimateText(est, ftd)}
                          </span>
                          {item.demoHasPlayerKeyboardInput === false && <Keyboard size={14} className="tone-warn" aria-label={t("queue.inputHudMissingTitle")} />}
                          {(o.victim_pov === true || o.killer_pov === true) && <span className="rec-chip rec-chip-cyan">{t("queue.rowMarkPov")}</span>}
                          {edited && <span className="rec-chip">{t("queue.rowMarkEdited")}</span>}
                          <button
                            type="button"
                            className="icon-button icon-danger"
                            disabled={batchRecording}
                            aria-label={t("queue.editorRemove")}
                            onClick={(e) => {
                              e.stopPropagation();
                              props.removeFromQueue(item.id);
                            }}
                          >
                            <Trash2 size={14} />
                          </button>
                        </li>
                      );
                    })}
                  </ol>
                )}
              </section>
              <QueueInspector item={selected} list={filtered} pacing={globalPacing} preview={selected ? previews[selected.id] : undefined} disabled={batchRecording} actions={actions} locale={props.locale} t={t} />
            </div>
          </>
        )}
      </PageContainer>
      <footer className="queue-dock" data-testid="queue-dock">
        <span>
          {t("queue.dockTasks")} <strong>{queue.length}</strong>
        </span>
        <span>
          {t("queue.dockEst")} <strong data-testid="dock-estimate">{estimateText(total || null)}</strong>
        </span>
        {unavailable !== null ? (
          <span className="queue-dock-unavailable" role="note" data-testid="recording-unavailable">
            {t("api.notAvailableHereReason", { reason: unavailable })}
          </span>
        ) : (
          <span className="muted">{t(batchRecording ? "queue.dockStatusRecording" : queue.length ? "queue.dockStatusReady" : "queue.dockStatusIdle")}</span>
        )}
        <span className="queue-dock-actions">
          <Button variant="ghost" disabled={!queue.length || batchRecording} onClick={() => {
            props.clearQueue();
            setSelectedId(null);
          }}>
            <Trash2 size={14} /> {t("queue.btnClear")}
          </Button>
          <Button variant="danger" disabled={!batchRecording || props.recordingAbortRequested} onClick={props.handleAbortBatchRecording}>
            <Square size={14} /> {t("queue.btnStop")}
          </Button>
          <Button disabled={!queue.length || batchRecording || unavailable !== null} title={unavailable ?? undefined} onClick={props.openBatchWarmup} data-testid="start-recording">
            <Clapperboard size={14} /> {t("queue.btnStartRecording")}
          </Button>
        </span>
      </footer>
    </div>
  );
}
