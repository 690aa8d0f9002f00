// Hand-off of analysis clips to the recording queue: selection, the queued state of the
// current demo and the add and remove actions of the highlights views.
import { useCallback, useEffect, useMemo } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { isQueueableForPosthumous, withPosthumousMode } from "../../../lib/posthumous-kills";
import type { ProgressSetter } from "../../../lib/progress";
import { prepareRoundCompilationForQueue } from "../../../lib/round-compilation";
import { timelineEventToClip, timelineRoundToClip } from "../lib/timeline-clips";
import type { AnalysisDemo, FreezeChoice, ParsedMatch, PlayerResult } from "../../../lib/workspace-types";
import { isFreezeToDeathClip } from "../lib/freeze-to-death";
import { usePosthumousChoices } from "../stores/posthumous-choices-store";

type Clip = Record<string, unknown>;

export interface HandOffItem {
  demoFilename: string;
  demoPath: string;
  demoHasPlayerKeyboardInput: boolean | null;
  targetPlayer: string;
  targetPlayerUserId: unknown;
  targetSteamId: string | null;
  matchMeta: Record<string, unknown> | null;
  clipId: unknown;
  clientClipUid: string;
  clipData: Clip;
  sourceClientClipUid?: string;
  freezeToDeathQueueRounds?: number[];
  [key: string]: unknown;
}

export interface QueuedLike {
  clientClipUid?: string;
  demoFilename?: string;
  clipId?: unknown;
  sourceClientClipUid?: string;
}

interface Deps {
  t: TranslateFn;
  locale: string;
  queue: QueuedLike[];
  addToQueue: (items: HandOffItem[]) => void;
  removeByClientClipUid: (uid: string) => void;
  queueItemUid: (item: QueuedLike) => string;
  uploadedDemos: AnalysisDemo[] | null;
  parsedMatches: (ParsedMatch | null)[];
  currentMatchIndex: number;
  currentFilename: string;
  currentActivePlayer: string;
  activePlayerTabs: Record<number, string>;
  selectedPlayersList: string[];
  clips: Clip[];
  freezeToDeathDraft: FreezeChoice;
  selectedClientClipUids: Set<string>;
  setSelectedClientClipUids: (update: Set<string> | ((prev: Set<string>) => Set<string>)) => void;
  setProgressText: ProgressSetter;
}

const boolOrNull = (v: unknown) => (v === true || v === 1 ? true : v === false || v === 0 ? false : null);
const textOrNull = (v: unknown) => (v === null || v === undefined || v === "" ? null : String(v));
const uidOf = (clip: Clip) => (typeof clip.client_clip_uid === "string" ? clip.client_clip_uid : "");

export function useAnalysisQueueActions(d: Deps) {
  const choices = usePosthumousChoices((s) => s.choices);
  const { t, queue, currentFilename } = d;
  const parsed = d.parsedMatches[d.currentMatchIndex] ?? null;

  const queuedClientClipUidsForCurrentDemo = useMemo(() => {
    const set = new Set<string>();
    for (const item of queue) {
      if (item.demoFilename !== currentFilename) continue;
      set.add(d.queueItemUid(item));
      if (item.sourceClientClipUid) set.add(item.sourceClientClipUid);
    }
    return set;
  }, [queue, currentFilename, d]);
  const allQueued = useMemo(() => new Set(queue.map((i) => d.queueItemUid(i))), [queue, d]);

  const demoContext = useCallback(
    (index: number, player: string) => {
      const demo = d.uploadedDemos?.[index];
      const match = d.parsedMatches[index];
      const result: PlayerResult | undefined = match?.players?.[player];
      const meta = (result?.match_meta ?? demo?.match_meta ?? null) as Record<string, unknown> | null;
      return {
        demoFilename: match?.demo_filename || demo?.filename || "",
        demoPath: match?.demo_path || demo?.path || "",
        demoHasPlayerKeyboardInput: boolOrNull(match?.has_player_keyboard_input ?? demo?.has_player_keyboard_input),
        targetPlayer: (typeof meta?.target_player === "string" && meta.target_player) || player,
        targetPlayerUserId: meta?.target_player_user_id ?? null,
        targetSteamId: textOrNull(meta?.target_steam_id),
        matchMeta: meta,
      };
    },
    [d.uploadedDemos, d.parsedMatches],
  );
  const defaultPlayer = useCallback(
    (index: number) => d.activePlayerTabs[index] || Object.keys(d.parsedMatches[index]?.players ?? {})[0] || d.selectedPlayersList[0] || "",
    [d.activePlayerTabs, d.parsedMatches, d.selectedPlayersList],
  );

  const picked = d.freezeToDeathDraft?.picked ?? [];
  const queueable = useCallback((clip: Clip) => isQueueableForPosthumous(clip, choices), [choices]);
  const isSelectable = useCallback(
    (clip: Clip) => {
      const uid = uidOf(clip);
      if (!uid || clip.category === "meme_death" || !queueable(clip) || queuedClientClipUidsForCurrentDemo.has(uid)) return false;
      return !isFreezeToDeathClip(clip) || picked.length > 0;
    },
    [queueable, queuedClientClipUidsForCurrentDemo, picked.length],
  );

  // The selection never holds queued or no longer queueable clips.
  const { setSelectedClientClipUids, clips } = d;
  useEffect(() => {
    setSelectedClientClipUids((prev) => {
      if (!prev.size) return prev;
      const byUid = new Map(clips.map((c) => [uidOf(c), c]));
      const next = new Set([...prev].filter((uid) => !queuedClientClipUidsForCurrentDemo.has(uid) && byUid.has(uid) && queueable(byUid.get(uid)!)));
      return next.size === prev.size ? prev : next;
    });
  }, [clips, queueable, queuedClientClipUidsForCurrentDemo, setSelectedClientClipUids]);

  const selectable = useMemo(() => clips.filter(isSelectable), [clips, isSelectable]);
  const selectedRegularCount = selectable.filter((c) => d.selectedClientClipUids.has(uidOf(c))).length;

  const playerData = parsed?.players?.[d.currentActivePlayer];
  const playerClips = useMemo(
    () => (playerData?.clips ?? []).filter((c) => uidOf(c) && c.category !== "meme_death" && !queuedClientClipUidsForCurrentDemo.has(uidOf(c))),
    [playerData, queuedClientClipUidsForCurrentDemo],
  );
  const canAddCurrentPlayerHighlights = playerClips.some((c) => c.category === "highlight" && queueable(c));
  const canAddCurrentPlayerFails = playerClips.some((c) => c.category === "fail");

  const notify = useCallback(
    (text: string, queueLink = true) => d.setProgressText(text, { autoDismissMs: 2000, ...(queueLink ? { queueLink: true } : {}) }),
    [d],
  );

  const itemsFromClips = useCallback(
    (list: Clip[], index: number, player: string): { items: HandOffItem[] } | { errorKey: string } => {
      const ctx = demoContext(index, player);
      const items: HandOffItem[] = [];
      for (const clip of list) {
        if (!queueable(clip)) continue;
        const base = { ...ctx, clipId: clip.clip_id, clientClipUid: uidOf(clip), clipData: withPosthumousMode(clip, choices) };
        if (isFreezeToDeathClip(clip)) {
          const rounds = [...picked].sort((a, b) => a - b);
          const prepared = prepareRoundCompilationForQueue(clip, rounds);
          if (!prepared.ok) return { errorKey: prepared.errorKey };
          items.push({ ...base, clientClipUid: uidOf(prepared.clip), clipData: prepared.clip, sourceClientClipUid: uidOf(clip), freezeToDeathQueueRounds: rounds });
        } else items.push(base);
      }
      return { items };
    },
    [demoContext, queueable, choices, picked],
  );

  const hasParsed = Boolean(parsed);

  const handleToggleClip = useCallback(
    (uid: string) => {
      if (!uid || queuedClientClipUidsForCurrentDemo.has(uid)) return;
      const clip = clips.find((c) => uidOf(c) === uid);
      if (clip && (!queueable(clip) || (isFreezeToDeathClip(clip) && !picked.length))) return;
      setSelectedClientClipUids((prev) => {
        const next = new Set(prev);
        if (next.has(uid)) next.delete(uid);
        else next.add(uid);
        return next;
      });
    },
    [clips, queueable, picked.length, queuedClientClipUidsForCurrentDemo, setSelectedClientClipUids],
  );
  const handleSelectAll = useCallback(
    () => setSelectedClientClipUids((prev) => new Set([...prev, ...selectable.map(uidOf)])),
    [selectable, setSelectedClientClipUids],
  );
  const handleDeselectAll = useCallback(() => setSelectedClientClipUids(new Set()), [setSelectedClientClipUids]);

  const handleAddSelectedToQueue = useCallback(() => {
    if (!hasParsed || !d.selectedClientClipUids.size) return;
    const chosen = clips.filter((c) => d.selectedClientClipUids.has(uidOf(c)) && isSelectable(c));
    const built = itemsFromClips(chosen, d.currentMatchIndex, d.currentActivePlayer);
    if ("errorKey" in built) return d.setProgressText(t(built.errorKey), { isError: true });
    d.addToQueue(built.items);
    setSelectedClientClipUids(new Set());
    const skipped = d.selectedClientClipUids.size - built.items.length;
    notify(t("app.enqueueAdded", { n: built.items.length }) + (skipped > 0 ? t("app.enqueueSkippedHint", { n: skipped }) : ""));
  }, [hasParsed, clips, d, isSelectable, itemsFromClips, notify, t, setSelectedClientClipUids]);

  const handleAddClipToQueue = useCallback(
    (uid: string) => {
      if (!hasParsed || !uid || queuedClientClipUidsForCurrentDemo.has(uid)) return;
      const clip = clips.find((c) => uidOf(c) === uid) ?? playerData?.clips.find((c) => uidOf(c) === uid);
      if (!clip) return;
      const built = itemsFromClips([clip], d.currentMatchIndex, d.currentActivePlayer);
      if ("errorKey" in built) return d.setProgressText(t(built.errorKey), { isError: true });
      if (!built.items.length) return;
      d.addToQueue(built.items);
      setSelectedClientClipUids((prev) => {
        const next = new Set(prev);
        next.delete(uid);
        return next;
      });
      notify(t("app.enqueueAdded", { n: built.items.length }));
    },
    [hasParsed, clips, playerData, queuedClientClipUidsForCurrentDemo, itemsFromClips, d, notify, t, setSelectedClientClipUids],
  );

  const addPlayerClips = useCallback(
    (category: "highlight" | "fail") => {
      const player = d.currentActivePlayer;
      if (!hasParsed || !player) return;
      const list = playerClips.filter((c) => c.category === category && (category === "fail" || queueable(c)));
      const doneKey = category === "highlight" ? "app.enqueuePlayerHighlightsDone" : "app.enqueuePlayerFailsDone";
      const emptyKey = category === "highlight" ? "app.enqueuePlayerHighlightsEmpty" : "app.enqueuePlayerFailsEmpty";
      const built = itemsFromClips(list, d.currentMatchIndex, player);
      if ("errorKey" in built) return d.setProgressText(t(built.errorKey), { isError: true });
      // the player as the queue rows name them, not by the key the analysis files them under
      const name = demoContext(d.currentMatchIndex, player).targetPlayer;
      if (!built.items.length) return notify(t(emptyKey, { player: name }), false);
      d.addToQueue(built.items);
      notify(t(doneKey, { player: name, n: built.items.length }));
    },
    [hasParsed, d, playerClips, queueable, itemsFromClips, demoContext, notify, t],
  );

  const mapName = useMemo(() => {
    const ws = parsed?.analysis_workspace as Record<string, unknown> | null | undefined;
    const meta = demoContext(d.currentMatchIndex, defaultPlayer(d.currentMatchIndex)).matchMeta;
    return String(meta?.map_name ?? ws?.map_name ?? "");
  }, [parsed, demoContext, defaultPlayer, d.currentMatchIndex]);

  const timelineClip = useCallback(
    (event: Clip, roundRow: Clip | null) => {
      const ctx = demoContext(d.currentMatchIndex, d.currentActivePlayer || defaultPlayer(d.currentMatchIndex));
      return {
        ctx,
        clip: timelineEventToClip({ event, mapName, targetPlayer: ctx.targetPlayer, round: roundRow?.round_number ?? roundRow?.round, t, locale: d.locale }),
      };
    },
    [demoContext, d.currentMatchIndex, d.currentActivePlayer, d.locale, defaultPlayer, mapName, t],
  );
  const roundClip = useCallback(
    (roundRow: Clip) => {
      const ctx = demoContext(d.currentMatchIndex, d.currentActivePlayer || defaultPlayer(d.currentMatchIndex));
      return {
        ctx,
        clip: timelineRoundToClip({
          roundRow,
          mapName,
          targetPlayer: ctx.targetPlayer,
          demoFilename: ctx.demoFilename,
          demoPath: ctx.demoPath,
          targetSteamId: ctx.targetSteamId,
          t,
        }),
      };
    },
    [demoContext, d.currentMatchIndex, d.currentActivePlayer, defaultPlayer, mapName, t],
  );
  const hasWindow = (e: Clip) =>
    (e.suggested_clip !== null && typeof e.suggested_clip === "object") || (e.start_tick !== undefined && e.start_tick !== null && e.end_tick !== undefined && e.end_tick !== null);
  const asItem = (ctx: ReturnType<typeof demoContext>, clip: Clip): HandOffItem => ({ ...ctx, clipId: clip.clip_id, clientClipUid: uidOf(clip), clipData: clip });
  const isQueuedUid = useCallback((ctx: { demoFilename: string }, clip: Clip) => allQueued.has(d.queueItemUid({ clientClipUid: uidOf(clip), demoFilename: ctx.demoFilename, clipId: clip.clip_id })), [allQueued, d]);

  const handleAddTimelineEventToQueue = useCallback(
    (event: Clip, roundRow: Clip | null = null) => {
      if (!hasParsed || !event || !hasWindow(event) || !queueable(event)) return;
      const { ctx, clip } = timelineClip(event, roundRow);
      if (isQueuedUid(ctx, clip)) return notify(t("app.enqueueTimelineAlreadyIn"), false);
      d.addToQueue([asItem(ctx, withPosthumousMode(clip, choices))]);
      notify(t("app.enqueueTimelineDone"));
    },
    [hasParsed, queueable, timelineClip, isQueuedUid, d, notify, t, choices],
  );
  const handleAddTimelineRoundToQueue = useCallback(
    (roundRow: Clip) => {
      if (!hasParsed || !roundRow) return;
      const { ctx, clip } = roundClip(roundRow);
      if (isQueuedUid(ctx, clip)) return notify(t("app.enqueueRoundAlreadyIn"), false);
      d.addToQueue([asItem(ctx, clip)]);
      notify(t("app.enqueueRoundDone"));
    },
    [hasParsed, roundClip, isQueuedUid, d, notify, t],
  );
  const handleAddTimelineEventsBatchToQueue = useCallback(
    (events: Clip[]) => {
      if (!hasParsed) return;
      const items: HandOffItem[] = [];
      for (const event of events) {
        if (!event || !hasWindow(event) || !queueable(event)) continue;
        const { ctx, clip } = timelineClip(event, null);
        if (isQueuedUid(ctx, clip) || items.some((i) => i.clientClipUid === uidOf(clip))) continue;
        items.push(asItem(ctx, withPosthumousMode(clip, choices)));
      }
      if (!items.length) return notify(t("app.enqueueTimelineBatchAllIn"), false);
      d.addToQueue(items);
      notify(t("app.enqueueTimelineBatchDone", { n: items.length }));
    },
    [hasParsed, queueable, timelineClip, isQueuedUid, d, notify, t, choices],
  );
  const handleAddWeaponKillsToQueue = useCallback(
    (clip: Clip) => {
      if (!hasParsed || !uidOf(clip) || !Array.isArray(clip.kill_ticks) || !clip.kill_ticks.length) return;
      const ctx = demoContext(d.currentMatchIndex, d.currentActivePlayer || defaultPlayer(d.currentMatchIndex));
      if (isQueuedUid(ctx, clip)) return notify(t("app.enqueueTimelineAlreadyIn"), false);
      d.addToQueue([asItem(ctx, clip)]);
      notify(t("app.enqueueWeaponKillsDone"));
    },
    [hasParsed, demoContext, d, defaultPlayer, isQueuedUid, notify, t],
  );
  const handleDequeueClip = useCallback((uid: string) => uid && d.removeByClientClipUid(uid), [d]);
  const handleRemoveTimelineEventFromQueue = useCallback(
    (event: Clip, roundRow: Clip | null = null) => d.removeByClientClipUid(uidOf(timelineClip(event, roundRow).clip)),
    [d, timelineClip],
  );
  const handleRemoveTimelineRoundFromQueue = useCallback((roundRow: Clip) => d.removeByClientClipUid(uidOf(roundClip(roundRow).clip)), [d, roundClip]);

  return {
    queuedClientClipUidsForCurrentDemo,
    regularSelectableTotal: selectable.length,
    selectedRegularCount,
    canAddCurrentPlayerHighlights,
    canAddCurrentPlayerFails,
    handleToggleClip,
    handleSelectAll,
    handleDeselectAll,
    handleAddSelectedToQueue,
    handleAddClipToQueue,
    handleAddCurrentPlayerHighlights: useCallback(() => addPlayerClips("highlight"), [addPlayerClips]),
    handleAddCurrentPlayerFails: useCallback(() => addPlayerClips("fail"), [addPlayerClips]),
    handleAddTimelineEventToQueue,
    handleAddTimelineRoundToQueue,
    handleAddTimelineEventsBatchToQueue,
    handleAddWeaponKillsToQueue,
    handleDequeueClip,
    handleRemoveTimelineEventFromQueue,
    handleRemoveTimelineRoundFromQueue,
    isTimelineEventQueued: useCallback((event: Clip, roundRow: Clip | null = null) => {
      const { ctx, clip } = timelineClip(event, roundRow);
      return isQueuedUid(ctx, clip);
    }, [timelineClip, isQueuedUid]),
    isTimelineRoundQueued: useCallback((roundRow: Clip) => {
      const { ctx, clip } = roundClip(roundRow);
      return isQueuedUid(ctx, clip);
    }, [roundClip, isQueuedUid]),
  };
}

export type AnalysisQueueActions = ReturnType<typeof useAnalysisQueueActions>;
