// State and actions of the montage studio page: the pool and gate (use-montage-pool), what the
// studio reads beside it (use-montage-sources), the arrangement as one reducer
// (lib/montage-document), and the export and draft actions that join them.
import { useCallback, useEffect, useMemo, useReducer, useRef } from "react";
import type { RadarCandidate } from "../../../lib/api/montage";
import { formatApiError } from "../../../lib/api-error";
import { backendOrigin } from "../../../lib/boot-env";
import { frameRateCompatibility, isImagePath, normalizeSharpenAmount } from "../../../lib/export";
import { useT } from "../../../lib/i18n/use-t";
import { clipPlayers, withMp4Extension, withoutMp4Extension } from "../../../lib/montage/clip-text";
import { montageApi } from "../api/montage-api";
import { restoreDraft } from "../lib/draft-restore";
import { initialMontageState, montageReducer, type CandidateState, type MontageMedia } from "../lib/montage-document";
import { buildExportRequest, buildSaveRequest, defaultOutputFilename, type MontageDraftState, montageExportDir, montageOutputPath, trimFolder } from "../lib/montage-requests";
import { type EntryId, type MontageTransition, type MontageTransitionType, normalizeAllDurations, randomTransitions, setAllTypes, templateTransitions, type ThemeId, transitionsByKillType } from "../lib/montage-transitions";
import { matchesFilter, matchesSearch } from "../lib/pool-filters";
import { avatarUrl } from "../lib/radar-stats";
import { appendIds, insertBefore, isRadarId, moveSelectionBlock, sequenceClipIds, type SequenceSort, sortSequence } from "../lib/sequence";
import { cancelMontageExport, startMontageExport, useMontageExportStore } from "../stores/montage-export-store";
import { useMontagePool } from "./use-montage-pool";
import { useMontageSources } from "./use-montage-sources";
import { useMontageToast } from "./use-montage-toast";

export { TOAST_MS } from "./use-montage-toast";
export type { FfmpegCheck } from "./use-montage-pool";

const halfSteps = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(v * 2) / 2));

export function useMontageStudio({ pathname }: { pathname: string }) {
  const t = useT();
  const { toast, showToast, dismissToast } = useMontageToast();
  const [state, dispatch] = useReducer(montageReducer, undefined, () => initialMontageState(defaultOutputFilename()));
  const { doc } = state;
  const removeClips = useCallback((ids: Set<number>) => dispatch({ type: "removeClips", ids }), []);
  const poolState = useMontagePool({ pathname, t, showToast, onRemoved: removeClips });
  const { ffmpeg, gateOpen, pool } = poolState;

  // A finished export's dialog belongs to the visit that saw it end; a later visit only gets the toast.
  useEffect(() => {
    const { dialog, closeDialog } = useMontageExportStore.getState();
    if (dialog.phase !== "running" && dialog.phase !== "idle") closeDialog();
  }, []);

  // An export that finished while the page was away is announced once.
  const lastExport = useMontageExportStore((s) => s.lastExport);
  useEffect(() => {
    if (!lastExport?.unread) return;
    showToast(lastExport.ok ? t("montage.toastExportComplete") : lastExport.err, !lastExport.ok);
    useMontageExportStore.getState().markExportRead();
  }, [lastExport, showToast, t]);

  const clipsById = useMemo(() => new Map(pool.map((c) => [c.id, c])), [pool]);
  const liveSequence = useMemo(() => doc.sequence.filter((id) => isRadarId(id) || clipsById.has(Number(id))), [doc.sequence, clipsById]);
  const montageClipIds = useMemo(() => sequenceClipIds(liveSequence), [liveSequence]);
  const montageClips = useMemo(() => montageClipIds.map((id) => clipsById.get(id)!).filter(Boolean), [montageClipIds, clipsById]);
  const inSequence = useMemo(() => new Set(liveSequence.map(String)), [liveSequence]);
  const { filter, search } = poolState;
  const filteredPool = useMemo(() => pool.filter((c) => matchesFilter(c, filter, inSequence.has(String(c.id))) && matchesSearch(c, search)), [pool, filter, search, inSequence]);
  const players = useMemo(() => clipPlayers(montageClips), [montageClips]);

  const { media } = doc;
  const sources = useMontageSources({ t, gateOpen, clipIds: montageClipIds, introPath: media.introPath, outroPath: media.outroPath, showToast });

  const frameRates = useMemo(() => {
    const items: { fps?: unknown; frame_rate?: unknown }[] = montageClips.map((c) => ({ fps: c.fps, frame_rate: c.frame_rate }));
    for (const p of [media.introPath, media.outroPath].map((x) => x.trim())) if (p && !isImagePath(p)) items.push({ fps: sources.mediaFps[p] ?? null });
    return frameRateCompatibility(items);
  }, [montageClips, media.introPath, media.outroPath, sources.mediaFps]);
  const tweenforgeAllowed = ffmpeg.tweenforgeAvailable && frameRates.compatible;
  // Switches the environment no longer allows turn off (without making the draft dirty).
  useEffect(() => {
    if (doc.tweenforgeEnabled && !tweenforgeAllowed) dispatch({ type: "adjust", patch: { tweenforgeEnabled: false } });
  }, [doc.tweenforgeEnabled, tweenforgeAllowed]);
  useEffect(() => {
    if (doc.sharpenEnabled && !ffmpeg.sharpenAvailable && !ffmpeg.loading) dispatch({ type: "adjust", patch: { sharpenEnabled: false } });
  }, [doc.sharpenEnabled, ffmpeg.sharpenAvailable, ffmpeg.loading]);
  const tweenforgeBlockReason = !ffmpeg.tweenforgeAvailable
    ? "montage.consoleTweenforgeUnavailable"
    : frameRates.hasUnknownFps
      ? "montage.consoleTweenforgeBlockedUnknownFps"
      : frameRates.hasMixedFrameRates
        ? "montage.consoleTweenforgeBlockedMixedFps"
        : null;

  const resolvedExportDir = montageExportDir(sources.exportDir, montageClips[0] ?? null, pool);
  const outputPath = montageOutputPath(resolvedExportDir, doc.outputFilename);

  const draftState = (): MontageDraftState => ({
    ...media,
    draftId: state.draftId,
    name: state.draftName,
    sequence: liveSequence,
    clipsById,
    radarItems: doc.radarItems,
    transitions: doc.transitions,
    outputFilename: doc.outputFilename,
    themeId: doc.themeId,
    playerAvatars: doc.playerAvatars,
    nameCardsEnabled: doc.nameCardsEnabled,
    tweenforgeEnabled: doc.tweenforgeEnabled,
    tweenforgeAllowed,
    sharpenEnabled: doc.sharpenEnabled,
    sharpenAvailable: ffmpeg.sharpenAvailable,
    sharpenAmount: doc.sharpenAmount,
    radarEnabled: doc.radarEnabled,
    radarCandidateState: doc.radarCandidateState,
  });

  // Sequence

  const editSequence = (sequence: EntryId[]) => dispatch({ type: "edit", patch: { sequence } });

  const appendToSequence = (ids: number[]) => {
    const { sequence, added } = appendIds(liveSequence, ids);
    if (added) editSequence(sequence);
    showToast(t("montage.toastAdded", { count: added }));
  };

  const dropOnSequence = (id: EntryId, targetId: EntryId | null, fromPool: boolean) => {
    if (fromPool && inSequence.has(String(id))) return;
    editSequence(insertBefore(liveSequence, id, targetId));
    if (fromPool) showToast(t("montage.toastAddedToTimeline"));
  };

  const moveSelection = (dir: "up" | "down") => {
    const moved = moveSelectionBlock(liveSequence, state.selection, dir);
    if (!moved) {
      showToast(t("montage.toastNeedMoreForMove"));
      return;
    }
    editSequence(moved);
  };

  const sortBy = (mode: SequenceSort) => {
    if (mode === "reverse" && liveSequence.length < 2) {
      showToast(t("montage.toastNeedTwo"));
      return;
    }
    editSequence(sortSequence(liveSequence, mode, (id) => clipsById.get(id) ?? null));
  };

  // Radar cards

  const insertRadarCard = (candidate: RadarCandidate, where: "before" | "after") => {
    if (!liveSequence.length) {
      showToast(t("radar.noticeNeedTimeline"));
      return;
    }
    const primary = state.primary;
    const anchor = primary !== null && liveSequence.some((x) => String(x) === String(primary)) ? primary : where === "before" ? liveSequence[0] : liveSequence[liveSequence.length - 1];
    const at = liveSequence.findIndex((x) => String(x) === String(anchor)) + (where === "after" ? 1 : 0);
    dispatch({ type: "insertRadar", at, item: { candidateKey: candidate.key, playerName: candidate.player_name || t("radar.unknownPlayer"), duration: 4 } });
  };

  const patchCandidateState = (key: string, patch: CandidateState) => dispatch({ type: "patchCandidate", key, patch });

  const storePortrait = async (key: string, file: Blob, name?: string) => {
    try {
      const a = await montageApi.uploadPortrait(file, name);
      patchCandidateState(key, { portrait_path: a.path, portrait_url: a.url ? `${backendOrigin}${a.url}` : null });
      return true;
    } catch {
      return false;
    }
  };

  const uploadPortrait = async (key: string, file: Blob) => {
    const ok = await storePortrait(key, file);
    showToast(t(ok ? "radar.noticePortraitUploaded" : "radar.noticePortraitFail"), !ok);
    return ok;
  };

  const useSteamAvatar = async (candidate: RadarCandidate, avatarAddress: string | null) => {
    if (!avatarAddress) {
      showToast(t("radar.noticeNoSteamAvatar"));
      return;
    }
    try {
      const response = await fetch(avatarAddress, { credentials: "omit" });
      if (!response.ok) throw new Error(String(response.status));
      const blob = await response.blob();
      const ok = await storePortrait(candidate.key, blob, `avatar-${candidate.key}.jpg`);
      showToast(t(ok ? "radar.noticeSteamAvatarApplied" : "radar.noticeSteamAvatarFail"), !ok);
    } catch {
      showToast(t("radar.noticeSteamAvatarFail"), true);
    }
  };

  // Transitions

  const needTwo = (key: string) => {
    if (liveSequence.length >= 2) return false;
    showToast(t(key));
    return true;
  };
  const editTransitions = (make: () => Record<string, MontageTransition>, key = "montage.toastNeedTwo") => {
    if (needTwo(key)) return;
    dispatch({ type: "edit", patch: { transitions: make() } });
  };
  const setAllTransitionTypes = (type: MontageTransitionType) => editTransitions(() => setAllTypes(liveSequence, type), "montage.toastNeedTwoForTransition");
  const applyTemplate = (theme: ThemeId) => {
    if (needTwo("montage.toastNeedTwoForTransition")) return;
    dispatch({ type: "edit", patch: { transitions: templateTransitions(liveSequence, theme), themeId: theme } });
  };
  const unifyDurations = () => editTransitions(() => normalizeAllDurations(liveSequence, doc.transitions));
  const randomize = () => editTransitions(() => randomTransitions(liveSequence));
  const byKillType = () => editTransitions(() => transitionsByKillType(liveSequence, (id) => (isRadarId(id) ? null : (clipsById.get(Number(id)) ?? null))));
  const editCut = (id: EntryId, patch: Partial<MontageTransition>) => dispatch({ type: "editCut", id, patch });

  // Media and players

  const editMedia = (patch: Partial<MontageMedia>) => dispatch({ type: "editMedia", patch });

  const pickMedia = async (slot: "bgm" | "intro" | "outro") => {
    try {
      const path = await montageApi.pickFile(slot === "bgm" ? "audio" : "video_or_image");
      if (!path) return;
      editMedia(slot === "bgm" ? { bgmPath: path } : slot === "intro" ? { introPath: path } : { outroPath: path });
    } catch (error) {
      showToast(formatApiError(error, t, t("montage.toastPickFail")), true);
    }
  };

  const uploadAvatar = async (playerKey: string, file: Blob) => {
    try {
      const a = await montageApi.uploadAvatar(file);
      dispatch({ type: "setAvatar", playerKey, avatar: { avatar_path: a.path, avatar_url: a.url ? `${backendOrigin}${a.url}` : avatarUrl(a.path, backendOrigin) } });
    } catch {
      showToast(t("montage.playerAssetsUploadError"), true);
    }
  };

  // Export folder preference

  const persistExportDir = async (value: string) => {
    const clean = trimFolder(value);
    if (clean === trimFolder(sources.storedExportDir)) return;
    try {
      await montageApi.saveExportDir(clean);
      sources.setStoredExportDir(clean);
    } catch {
      showToast(t("montage.toastExportDirPreferenceSaveFail"), true);
    }
  };

  // Export

  const exporting = useMontageExportStore((s) => s.exporting);
  const startExport = async () => {
    if (!montageClipIds.length) return showToast(t("montage.exportValidNoClips"), true);
    if (!withMp4Extension(doc.outputFilename)) return showToast(t("montage.exportValidNoFilename"), true);
    if (!resolvedExportDir) return showToast(t("montage.exportValidNoDir"), true);
    await persistExportDir(sources.exportDir || resolvedExportDir);
    await startMontageExport(buildExportRequest(draftState(), outputPath), outputPath);
  };
  const cancelExport = async () => {
    const err = await cancelMontageExport();
    if (err) showToast(err, true);
  };

  // Dialog outcome toasts while the page is open.
  const dialog = useMontageExportStore((s) => s.dialog);
  const lastPhase = useRef(dialog.phase);
  useEffect(() => {
    if (lastPhase.current === dialog.phase) return;
    lastPhase.current = dialog.phase;
    if (dialog.phase === "done" || dialog.phase === "error") useMontageExportStore.getState().markExportRead();
    if (dialog.phase === "done") showToast(t("montage.toastExportComplete"));
    if (dialog.phase === "error") showToast(dialog.error, true);
  }, [dialog, showToast, t]);

  // Drafts

  const poolIds = () => new Set(pool.map((c) => c.id));
  const restoreBody = (body: Parameters<typeof restoreDraft>[0]) => restoreDraft(body, poolIds(), (p) => avatarUrl(p, backendOrigin));

  const saveDraft = async (typedName: string) => {
    const name = typedName.trim() || state.draftName || withoutMp4Extension(doc.outputFilename) || doc.outputFilename;
    if (!name) return showToast(t("montage.toastNeedDraftName"), true);
    try {
      const answer = await montageApi.saveDraft(buildSaveRequest({ ...draftState(), name }));
      dispatch({
        type: "saved",
        draftId: answer.id || null,
        name,
        savedAt: new Date().toISOString(),
        restored: answer.body ? restoreBody(answer.body) : null,
        tweenforgeAllowed,
        sharpenAvailable: ffmpeg.sharpenAvailable,
      });
      showToast(t("montage.toastDraftSaved"));
    } catch (error) {
      showToast(formatApiError(error, t, t("montage.toastDraftSaveFail")) || t("montage.toastDraftSaveFail"), true);
    }
  };

  const openDraft = async (id: number) => {
    try {
      const draft = await montageApi.getDraft(id);
      const restored = restoreBody(draft?.body);
      dispatch({ type: "opened", restored, draftId: draft?.id || id, name: draft?.name ?? "", savedAt: draft?.updated_at ?? null });
      poolState.setPoolSelection(new Set());
      useMontageExportStore.getState().setLastExport(null);
      showToast(restored.missing ? t("montage.draftsLoadedWithMissing", { count: restored.missing }) : t("montage.draftsLoaded"));
    } catch (error) {
      showToast(formatApiError(error, t, t("montage.draftsLoadFail")) || t("montage.draftsLoadFail"), true);
    }
  };

  return {
    t,
    ffmpeg,
    checkFfmpeg: poolState.checkFfmpeg,
    gateOpen,
    pool,
    filteredPool,
    poolLoaded: poolState.poolLoaded,
    filter,
    setFilter: poolState.setFilter,
    search,
    setSearch: poolState.setSearch,
    poolSelection: poolState.poolSelection,
    setPoolSelection: poolState.setPoolSelection,
    togglePoolCard: poolState.togglePoolCard,
    appendToSequence,
    deleteClip: poolState.deleteClip,
    deleteSelectedClips: poolState.deleteSelectedClips,
    sequence: liveSequence,
    clipsById,
    montageClips,
    inSequence,
    sequenceSelection: state.selection,
    clickSequenceRow: (id: EntryId, additive: boolean) => dispatch({ type: "select", id, additive }),
    dropOnSequence,
    removeEntry: (id: EntryId) => dispatch({ type: "removeEntry", id }),
    moveSelection,
    sortBy,
    clearSequence: () => dispatch({ type: "clearSequence" }),
    radarEnabled: doc.radarEnabled,
    setRadarEnabled: (v: boolean) => dispatch({ type: "edit", patch: { radarEnabled: v } }),
    radarItems: doc.radarItems,
    radarCandidates: sources.radarCandidates,
    radarCandidateState: doc.radarCandidateState,
    insertRadarCard,
    setRadarDuration: (id: string, duration: number) => dispatch({ type: "radarDuration", id, duration }),
    patchCandidateState,
    uploadPortrait,
    useSteamAvatar,
    transitions: doc.transitions,
    setAllTransitionTypes,
    applyTemplate,
    unifyDurations,
    randomize,
    byKillType,
    editCut,
    themeId: doc.themeId,
    media,
    setMedia: {
      bgmPath: (v: string) => editMedia({ bgmPath: v }),
      bgmVolume: (v: number) => editMedia({ bgmVolume: Math.min(100, Math.max(0, v)) }),
      bgmStartSec: (v: number) => editMedia({ bgmStartSec: Math.max(0, v) }),
      introPath: (v: string) => editMedia({ introPath: v }),
      introDuration: (v: number) => editMedia({ introDuration: halfSteps(v, 1, 60) }),
      outroPath: (v: string) => editMedia({ outroPath: v }),
      outroDuration: (v: number) => editMedia({ outroDuration: halfSteps(v, 1, 60) }),
    },
    pickMedia,
    players,
    playerAvatars: doc.playerAvatars,
    uploadAvatar,
    nameCardsEnabled: doc.nameCardsEnabled,
    setNameCardsEnabled: (v: boolean) => dispatch({ type: "edit", patch: { nameCardsEnabled: v } }),
    frameRates,
    tweenforgeAllowed,
    tweenforgeBlockReason,
    tweenforgeEnabled: doc.tweenforgeEnabled,
    setTweenforgeEnabled: (v: boolean) => dispatch({ type: "edit", patch: { tweenforgeEnabled: v && tweenforgeAllowed } }),
    sharpenEnabled: doc.sharpenEnabled,
    sharpenAmount: doc.sharpenAmount,
    setSharpen: (patch: { sharpen_enabled?: boolean; sharpen_amount?: number }) => {
      const next: { sharpenEnabled?: boolean; sharpenAmount?: number } = {};
      if (patch.sharpen_enabled !== undefined) next.sharpenEnabled = patch.sharpen_enabled && ffmpeg.sharpenAvailable;
      if (patch.sharpen_amount !== undefined) next.sharpenAmount = normalizeSharpenAmount(patch.sharpen_amount);
      dispatch({ type: "edit", patch: next });
    },
    outputFilename: doc.outputFilename,
    setOutputFilename: (v: string) => dispatch({ type: "edit", patch: { outputFilename: v } }),
    exportDir: sources.exportDir,
    typeExportDir: sources.typeExportDir,
    persistExportDir,
    resolvedExportDir,
    outputPath,
    exporting,
    startExport,
    cancelExport,
    dialog,
    draftId: state.draftId,
    draftName: state.draftName,
    setDraftName: (name: string) => dispatch({ type: "setDraftName", name }),
    dirty: state.dirty,
    savedAt: state.savedAt,
    saveDraft,
    openDraft,
    forgetDraft: (id: number) => dispatch({ type: "forgetDraft", id }),
    toast,
    showToast,
    dismissToast,
  };
}

export type MontageStudio = ReturnType<typeof useMontageStudio>;
