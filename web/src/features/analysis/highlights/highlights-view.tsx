// The highlights and recording view: the focused player's header, tag filters, the selection
// bar and, by sub-view, the clip lists, the round timeline or the kills by weapon.
import { useMemo, useState } from "react";
import { Button } from "../../../components/ui/button";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { isQueueableForPosthumous, type Clip } from "../../../lib/posthumous-kills";
import type { AnalysisPageShell } from "../components/analysis-workspace-page";
import { useSessionState } from "../hooks/use-session-state";
import { isFreezeToDeathClip } from "../lib/freeze-to-death";
import { displayNameOf, playerKeyOf, steamIdOf } from "../lib/roster";
import type { NormalizedWorkspace } from "../overview/normalize-workspace";
import { usePosthumousChoices } from "../stores/posthumous-choices-store";
import { ClipList, CompilationPacks, QuickQueueCards } from "./clip-lists";
import { RoundTimeline, WeaponKillGroups, type TimelineActions } from "./round-timeline";
import { tagLabel } from "./tag-texts";
import { timelineRows, weaponGroups } from "./weapon-groups";
import { onTabListKeyDown, tabStop } from "../../../components/ui/tab-list-keys";

type HighlightView = "clips" | "rounds" | "weapons";
const ALL = "__all__";
const uidOf = (c: Clip) => (typeof c.client_clip_uid === "string" ? c.client_clip_uid : "");

interface Props {
  t: TranslateFn;
  locale: string;
  base: string;
  shell: AnalysisPageShell & { mergeTimelineClipsEnabled?: boolean; setMergeTimelineClips?: (on: boolean) => void };
  ws: NormalizedWorkspace;
  avatars: Record<string, string>;
}

export function HighlightsView({ t, locale, base, shell, ws, avatars }: Props) {
  const [sub, setSub] = useSessionState<HighlightView>(`${base}:highlight-view`, "clips", (v) => v === "clips" || v === "rounds" || v === "weapons");
  const [storedTag, setTag] = useSessionState<string>(`${base}:tag`, ALL);
  const [showAllTags, setShowAllTags] = useState(false);
  const choices = usePosthumousChoices((s) => s.choices);
  const roster = shell.players ?? [];
  const activeKey = shell.currentActivePlayer || (roster[0] ? playerKeyOf(roster[0]) : "");
  const entry = roster.find((p) => playerKeyOf(p) === activeKey);
  const result = shell.currentParsed?.players?.[activeKey];
  const clips = useMemo(() => (result?.clips ?? []).filter((c) => c.category !== "meme_death"), [result]);
  const regular = clips.filter((c) => c.category !== "compilation");
  const compilations = clips.filter((c) => c.category === "compilation");
  const tagCounts = useMemo(() => {
    const counts = new Map<string, number>();
    for (const c of regular) for (const tag of (Array.isArray(c.context_tags) ? c.context_tags : []) as string[]) counts.set(tag, (counts.get(tag) ?? 0) + 1);
    return [...counts];
  }, [regular]);
  const tag = storedTag === "全部" || (storedTag !== ALL && !tagCounts.some(([k]) => k === storedTag)) ? ALL : storedTag;
  const filtered = tag === ALL ? regular : regular.filter((c) => ((c.context_tags ?? []) as string[]).includes(tag));
  const timeline = shell.roundTimeline;
  const groups = useMemo(() => weaponGroups(timeline, locale), [timeline, locale]);
  const picked = shell.freezeToDeathDraft?.picked ?? [];
  const queued = shell.queuedClientClipUidsForCurrentDemo;
  const name = entry ? displayNameOf(entry) || activeKey : activeKey;
  const busy = shell.anyDemoParsing || shell.batchRecording;

  if (!shell.currentParsed)
    return (
      <div className="empty-state" data-testid="highlights-empty">
        <h3>{shell.anyDemoParsing ? t("analysis.hl.parsingCurrent") : t("analysis.hl.noResult")}</h3>
        <p className="muted">{t("analysis.hl.noResultHint")}</p>
        <Button disabled={!shell.hasDemos || !shell.selectedPlayersList.length || shell.anyDemoParsing || shell.batchRecording} onClick={() => void shell.handleParse()}>
          {t("analysis.hl.reparse")}
        </Button>
      </div>
    );
  if (!entry)
    return (
      <div className="empty-state">
        <h3>{t("analysis.hl.selectPlayer")}</h3>
        <p className="muted">{t("analysis.hl.selectPlayerHint")}</p>
      </div>
    );

  const stats = ws.players.find((p) => p.name.toLowerCase() === name.toLowerCase());
  const reviewing = shell.aiReviewingPlayers.has(`${shell.currentMatchIndex}:${activeKey}`);
  const reviewed = Boolean(result?.ai_reviewed);
  const isQueueable = (c: Clip) => isQueueableForPosthumous(c, choices);
  const isSelectable = (c: Clip) => Boolean(uidOf(c)) && !queued.has(uidOf(c)) && isQueueable(c) && (!isFreezeToDeathClip(c) || picked.length > 0);
  const actions: TimelineActions = {
    isEventQueued: (e, row) => shell.isTimelineEventQueued(e, row),
    isRoundQueued: (row) => shell.isTimelineRoundQueued(row),
    addEvent: (e, row) => shell.handleAddTimelineEventToQueue(e, row),
    removeEvent: (e, row) => shell.handleRemoveTimelineEventFromQueue(e, row),
    addRound: (row) => shell.handleAddTimelineRoundToQueue(row),
    removeRound: (row) => shell.handleRemoveTimelineRoundFromQueue(row),
    addEvents: (events) => shell.handleAddTimelineEventsBatchToQueue(events),
  };
  const avatar = avatars[steamIdOf(typeof entry === "string" ? {} : entry)];
  const visibleTags = showAllTags ? tagCounts : tagCounts.slice(0, 8);

  return (
    <div className="highlights" data-testid="highlights">
      <header className="hl-header panel">
        <div className="hl-player">
          {avatar ? <img className="avatar" src={avatar} alt="" /> : <span className="avatar avatar-letter">{name.charAt(0).toUpperCase()}</span>}
          <div>
            <span className="muted">{t("analysis.hl.focus")}</span>
            <strong data-testid="hl-player-name">{name}</strong>
          </div>
          <span className="mono">{`K ${Number(stats?.kills ?? 0)} · D ${Number(stats?.deaths ?? 0)} · ${t("analysis.hl.clipsStat", { n: regular.length })}`}</span>
        </div>
        <div className="segmented" role="tablist" onKeyDown={onTabListKeyDown}>
          {(
            [
              ["clips", t("analysis.hl.viewClips"), regular.length],
              ["rounds", t("analysis.hl.viewRounds"), timelineRows(timeline).length],
              ["weapons", t("analysis.hl.viewWeapons"), groups.length],
            ] as [HighlightView, string, number][]
          ).map(([id, label, n]) => (
            <button key={id} type="button" role="tab" aria-selected={sub === id} tabIndex={tabStop(sub === id)} className={sub === id ? "btn-toggled" : ""} onClick={() => setSub(id)}>
              {label} <span className="count-chip">{n}</span>
            </button>
          ))}
        </div>
        <p className="hint">{sub === "clips" ? t("analysis.hl.tipClips") : t("analysis.hl.tipRows")}</p>
        {shell.aiMode && sub === "clips" && (reviewing || reviewed) && (
          <p className="hint">{reviewing ? t("analysis.hl.aiReviewing", { name }) : t("analysis.workspace.aiReviewed", { name })}</p>
        )}
        {sub === "clips" && (
          <div className="tag-filters" data-testid="tag-filters">
            <button type="button" className={`chip ${tag === ALL ? "chip-active" : ""}`} onClick={() => setTag(ALL)}>
              {t("analysis.hl.allTags")} <span className="count-chip">{regular.length}</span>
            </button>
            {visibleTags.map(([k, n]) => (
              <button key={k} type="button" className={`chip ${tag === k ? "chip-active" : ""}`} onClick={() => setTag(tag === k ? ALL : k)}>
                {tagLabel(k, locale)} <span className="count-chip">{n}</span>
              </button>
            ))}
            {tagCounts.length > 8 && (
              <button type="button" className="btn btn-ghost btn-sm" onClick={() => setShowAllTags((s) => !s)}>
                {showAllTags ? t("analysis.hl.hideTags") : t("analysis.hl.showTags", { n: tagCounts.length - 8 })}
              </button>
            )}
          </div>
        )}
      </header>

      {sub === "clips" && clips.length > 0 && (
        <div className="selection-bar" data-testid="clip-selection-bar">
          <span>{t("analysis.hl.selected", { n: shell.selectedRegularCount, total: shell.regularSelectableTotal })}</span>
          <Button variant="ghost" size="sm" onClick={shell.handleSelectAll}>
            {t("analysis.hl.selectAll")}
          </Button>
          <Button variant="ghost" size="sm" onClick={shell.handleDeselectAll}>
            {t("analysis.hl.deselect")}
          </Button>
          <Button size="sm" disabled={!shell.selectedRegularCount || shell.batchRecording} onClick={shell.handleAddSelectedToQueue}>
            {t("analysis.hl.addSelected", { n: shell.selectedRegularCount })}
          </Button>
        </div>
      )}

      {sub === "clips" && (
        <>
          <QuickQueueCards
            t={t}
            player={name}
            disabled={busy}
            canHighlights={shell.canAddCurrentPlayerHighlights}
            canFails={shell.canAddCurrentPlayerFails}
            onHighlights={shell.handleAddCurrentPlayerHighlights}
            onFails={shell.handleAddCurrentPlayerFails}
          />
          <CompilationPacks
            t={t}
            locale={locale}
            clips={compilations}
            queuedUids={queued}
            picked={picked}
            maxRounds={shell.roundMontageMaxRounds}
            onPickRounds={(rounds) => shell.setFreezeToDeathDraft({ picked: rounds })}
            onAdd={shell.handleAddClipToQueue}
            onRemove={shell.handleDequeueClip}
          />
          <ClipList
            t={t}
            locale={locale}
            aiMode={shell.aiMode}
            clips={[...filtered, ...compilations]}
            queuedUids={queued}
            selectedUids={shell.selectedClientClipUids}
            isSelectable={isSelectable}
            isQueueable={isQueueable}
            pickedRounds={picked}
            maxRounds={shell.roundMontageMaxRounds}
            onPickRounds={(rounds) => shell.setFreezeToDeathDraft({ picked: rounds })}
            onToggle={shell.handleToggleClip}
            onAdd={shell.handleAddClipToQueue}
            onRemove={shell.handleDequeueClip}
            onTag={(k) => setTag(tag === k ? ALL : k)}
          />
        </>
      )}
      {sub === "rounds" && (
        <RoundTimeline
          t={t}
          locale={locale}
          timeline={timeline}
          focus={name}
          actions={actions}
          merge={Boolean(shell.mergeTimelineClipsEnabled)}
          onMerge={(on) => shell.setMergeTimelineClips?.(on)}
        />
      )}
      {sub === "weapons" && (
        <WeaponKillGroups
          key={`${activeKey}`}
          t={t}
          locale={locale}
          timeline={timeline}
          focus={name}
          mapName={String(shell.matchMeta?.map_name ?? ws.map_name ?? "")}
          demoFilename={shell.currentFilename}
          actions={actions}
          isClipQueued={(uid) => queued.has(uid)}
          onAddClip={shell.handleAddWeaponKillsToQueue}
          onRemoveClip={shell.handleDequeueClip}
        />
      )}
    </div>
  );
}
