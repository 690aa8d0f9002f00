// State and actions of the montage studio page.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { formatApiError } from "../../../lib/api-error";
import { backendOrigin } from "../../../lib/boot-env";
import { frameRateCompatibility, isImagePath, normalizeSharpenAmount } from "../../../lib/export";
import { useT } from "../../../lib/i18n/use-t";
import { clipPlayers, withMp4Extension, withoutMp4Extension, type Clip } from "../../../lib/montage";
import { montageApi } from "../api/montage-api";
import { restoreDraft } from "../lib/draft-restore";
import { buildExportRequest, buildSaveRequest, defaultOutputFilename, type MontageDraftState, montageExportDir, montageOutputPath, type RadarItem, trimFolder } from "../lib/montage-requests";
import {
  DEFAULT_CUT,
  type EntryId,
  type MontageTransition,
  type MontageTransitionType,
  normalizeAllDurations,
  normalizeMontageTransition,
  randomTransitions,
  setAllTypes,
  templateTransitions,
  type ThemeId,
  type TransitionMap,
  transitionsByKillType,
} from "../lib/montage-transitions";
import { matchesFilter, matchesSearch, type PoolFilter } from "../lib/pool-filters";
import { avatarUrl } from "../lib/radar-stats";
import { appendIds, insertBefore, isRadarId, moveSelectionBlock, newRadarId, sequenceClipIds, type SequenceSort, sortSequence } from "../lib/sequence";
import { cancelMontageExport, startMontageExport, useMontageExportStore } from "../stores/montage-export-store";

export const TOAST_MS = 3200;

export interface FfmpegCheck {
  loading: boolean;
  ok: boolean;
  reason?: string;
  failed: boolean;
  tweenforgeAvailable: boolean;
  sharpenAvailable: boolean;
  legacySharpen: boolean;
}

type Rec = Record<string, any>;

export function useMontageStudio({ pathname }: { pathname: string }) {
  const t = useT();
  const [ffmpeg, setFfmpeg] = useState<FfmpegCheck>({ loading: true, ok: false, failed: false, tweenforgeAvailable: false, sharpenAvailable: false, legacySharpen: false });
  const [pool, setPool] = useState<Clip[]>([]);
  const [poolLoaded, setPoolLoaded] = useState(false);
  const [sequence, setSequence] = useState<EntryId[]>([]);
  const [radarItems, setRadarItems] = useState<Record<string, RadarItem>>({});
  const [transitions, setTransitions] = useState<TransitionMap>({});
  const [bgmPath, setBgmPath] = useState("");
  const [bgmVolume, setBgmVolume] = useState(70);
  const [bgmStartSec, setBgmStartSec] = useState(0);
  const [introPath, setIntroPath] = useState("");
  const [introDuration, setIntroDuration] = useState(3);
  const [outroPath, setOutroPath] = useState("");
  const [outroDuration, setOutroDuration] = useState(3);
  const [outputFilename, setOutputFilename] = useState(() => defaultOutputFilename());
  const [exportDir, setExportDir] = useState("");
  const [storedExportDir, setStoredExportDir] = useState("");
  const typedDir = useRef(false);
  const [themeId, setThemeId] = useState<ThemeId>("custom");
  const [playerAvatars, setPlayerAvatars] = useState<Record<string, { avatar_path?: string | null; avatar_url?: string | null }>>({});
  const [nameCardsEnabled, setNameCardsEnabled] = useState(false);
  const [radarEnabled, setRadarEnabled] = useState(true);
  const [radarCandidates, setRadarCandidates] = useState<Rec[]>([]);
  const [radarCandidateState, setRadarCandidateState] = useState<Record<string, Rec>>({});
  const [tweenforgeEnabled, setTweenforgeEnabled] = useState(false);
  const [sharpenEnabled, setSharpenEnabled] = useState(false);
  const [sharpenAmount, setSharpenAmount] = useState(0.15);
  const [draftId, setDraftId] = useState<number | null>(null);
  const [draftName, setDraftName] = useState("");
  const [dirty, setDirty] = useState(false);
  const [savedAt, setSavedAt] = useState<string | null>(null);
  const [poolSelection, setPoolSelection] = useState<Set<number>>(new Set());
  const [sequenceSelection, setSequenceSelection] = useState<Set<string>>(new Set());
  const [primarySelectedId, setPrimarySelectedId] = useState<EntryId | null>(null);
  const [filter, setFilter] = useState<PoolFilter>("all");
  const [search, setSearch] = useState("");
  const [toast, setToast] = useState<{ text: string; error: boolean } | null>(null);
  const [mediaFps, setMediaFps] = useState<Record<string, number | null>>({});

  const showToast = useCallback((text: string, error = false) => setToast({ text, error }), []);
  useEffect(() => {
    if (!toast) return;
    const timer = window.setTimeout(() => setToast(null), TOAST_MS);
    return () => window.clearTimeout(timer);
  }, [toast]);

  const touch = useCallback(() => setDirty(true), []);

  // FFmpeg check: on every route change, and quietly when the window regains focus.
  const checkFfmpeg = useCallback(async (showLoading = true) => {
    if (showLoading) setFfmpeg((f) => ({ ...f, loading: true }));
    try {
      const a = await montageApi.checkFfmpeg();
      setFfmpeg({
        loading: false,
        ok: a?.ok === true,
        reason: a?.reason,
        failed: false,
        tweenforgeAvailable: a?.tweenforge_available === true,
        sharpenAvailable: a?.tweenforge_sharpen_available === true,
        legacySharpen: a?.tweenforge_legacy_sharpen === true,
      });
    } catch {
      setFfmpeg({ loading: false, ok: false, failed: true, tweenforgeAvailable: false, sharpenAvailable: false, legacySharpen: false });
    }
  }, []);
  useEffect(() => {
    void checkFfmpeg(true);
  }, [checkFfmpeg, pathname]);
  useEffect(() => {
    const onFocus = () => void checkFfmpeg(false);
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [checkFfmpeg]);

  const gateOpen = !ffmpeg.loading && ffmpeg.ok;

  useEffect(() => {
    montageApi
      .getConfig()
      .then((config) => {
        const dir = typeof config?.montage_export_dir === "string" ? config.montage_export_dir : "";
        setStoredExportDir(dir);
        if (!typedDir.current) setExportDir(dir);
      })
      .catch(() => undefined);
  }, []);

  const loadPool = useCallback(async () => {
    await montageApi.purgeMissing().catch(() => undefined);
    try {
      const answer = await montageApi.listClips();
      setPool(Array.isArray(answer?.items) ? answer.items : []);
    } catch {
      setPool([]);
      showToast(t("montage.toastClipsLoadFail"), true);
    }
    setPoolLoaded(true);
  }, [showToast, t]);
  useEffect(() => {
    if (gateOpen && !poolLoaded) void loadPool();
  }, [gateOpen, poolLoaded, loadPool]);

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

  const clipsById = useMemo(() => new Map(pool.map((c) => [Number(c.id), c])), [pool]);
  const liveSequence = useMemo(() => sequence.filter((id) => isRadarId(id) || clipsById.has(Number(id))), [sequence, clipsById]);
  const montageClipIds = useMemo(() => sequenceClipIds(liveSequence), [liveSequence]);
  const montageClips = useMemo(() => montageClipIds.map((id) => clipsById.get(id)!).filter(Boolean), [montageClipIds, clipsById]);
  const inSequence = useMemo(() => new Set(liveSequence.map(String)), [liveSequence]);
  const filteredPool = useMemo(
    () => pool.filter((c) => matchesFilter(c, filter, inSequence.has(String(c.id))) && matchesSearch(c, search)),
    [pool, filter, search, inSequence],
  );
  const players = useMemo(() => clipPlayers(montageClips), [montageClips]);

  // Radar candidates follow the montage's clips.
  const clipKey = montageClipIds.join(",");
  useEffect(() => {
    if (!gateOpen || !montageClipIds.length) {
      setRadarCandidates([]);
      return;
    }
    let live = true;
    montageApi
      .radarCandidates(montageClipIds)
      .then((a) => live && setRadarCandidates(Array.isArray(a?.candidates) ? a.candidates : []))
      .catch(() => live && showToast(t("radar.cardsLoadFail"), true));
    return () => {
      live = false;
    };
    // Keyed by the ids' text, so an equal list of clips does not ask again.
  }, [clipKey, gateOpen]);

  // Frame rates of intro and outro videos, asked 150 ms after the paths settle.
  useEffect(() => {
    const paths = [introPath, outroPath].map((p) => p.trim()).filter((p) => p && !isImagePath(p));
    if (!paths.length) return;
    let live = true;
    const timer = window.setTimeout(() => {
      montageApi
        .mediaFps(paths)
        .then((a) => {
          if (!live) return;
          const next: Record<string, number | null> = {};
          for (const item of Array.isArray(a?.items) ? a.items : []) next[String(item.path)] = Number(item.fps) >= 1 ? Number(item.fps) : null;
          setMediaFps((m) => ({ ...m, ...next }));
        })
        .catch(() => undefined);
    }, 150);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [introPath, outroPath]);

  const frameRates = useMemo(() => {
    const items: Rec[] = montageClips.map((c) => ({ fps: c.fps, frame_rate: c.frame_rate }));
    for (const p of [introPath, outroPath].map((x) => x.trim())) if (p && !isImagePath(p)) items.push({ fps: mediaFps[p] ?? null });
    return frameRateCompatibility(items);
  }, [montageClips, introPath, outroPath, mediaFps]);
  const tweenforgeAllowed = ffmpeg.tweenforgeAvailable && frameRates.compatible;
  useEffect(() => {
    if (tweenforgeEnabled && !tweenforgeAllowed) setTweenforgeEnabled(false);
  }, [tweenforgeEnabled, tweenforgeAllowed]);
  useEffect(() => {
    if (sharpenEnabled && !ffmpeg.sharpenAvailable && !ffmpeg.loading) setSharpenEnabled(false);
  }, [sharpenEnabled, ffmpeg.sharpenAvailable, ffmpeg.loading]);
  const tweenforgeBlockReason = !ffmpeg.tweenforgeAvailable
    ? "montage.consoleTweenforgeUnavailable"
    : frameRates.hasUnknownFps
      ? "montage.consoleTweenforgeBlockedUnknownFps"
      : frameRates.hasMixedFrameRates
        ? "montage.consoleTweenforgeBlockedMixedFps"
        : null;

  const resolvedExportDir = montageExportDir(exportDir, montageClips[0] ?? null, pool);
  const outputPath = montageOutputPath(resolvedExportDir, outputFilename);

  const draftState = (): MontageDraftState => ({
    draftId,
    name: draftName,
    sequence: liveSequence,
    clipsById,
    radarItems,
    transitions,
    bgmPath,
    bgmVolume,
    bgmStartSec,
    introPath,
    introDuration,
    outroPath,
    outroDuration,
    outputFilename,
    themeId,
    playerAvatars,
    nameCardsEnabled,
    tweenforgeEnabled,
    tweenforgeAllowed,
    sharpenEnabled,
    sharpenAvailable: ffmpeg.sharpenAvailable,
    sharpenAmount,
    radarEnabled,
    radarCandidateState,
  });

  // Pool

  const togglePoolCard = (id: number, additive: boolean) =>
    setPoolSelection((sel) => {
      if (additive) {
        const next = new Set(sel);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      }
      return sel.size === 1 && sel.has(id) ? new Set() : new Set([id]);
    });

  const appendToSequence = (ids: number[]) => {
    const { sequence: next, added } = appendIds(liveSequence, ids);
    setSequence(next);
    if (added) touch();
    showToast(t("montage.toastAdded", { count: added }));
  };

  const removeFromEverything = (ids: Set<number>) => {
    setPool((p) => p.filter((c) => !ids.has(Number(c.id))));
    setSequence((s) => s.filter((x) => isRadarId(x) || !ids.has(Number(x))));
    setTransitions((m) => Object.fromEntries(Object.entries(m).filter(([k]) => !ids.has(Number(k)))));
    setPoolSelection((sel) => new Set([...sel].filter((x) => !ids.has(x))));
    setSequenceSelection((sel) => new Set([...sel].filter((x) => !ids.has(Number(x)))));
  };

  const deleteClip = async (id: number) => {
    try {
      await montageApi.deleteClip(id);
      removeFromEverything(new Set([id]));
    } catch (error) {
      showToast(formatApiError(error, t, t("montage.toastDeleteFail")), true);
    }
  };

  const deleteSelectedClips = async () => {
    const ids = [...poolSelection];
    if (!ids.length) {
      showToast(t("montage.toastNoneToDelete"));
      return;
    }
    try {
      const answer = await montageApi.deleteClips(ids);
      const deleted = new Set<number>((Array.isArray(answer?.deleted) ? answer.deleted : []).map((d: Rec) => Number(d?.id)));
      const missing = Array.isArray(answer?.not_found) ? answer.not_found.length : 0;
      removeFromEverything(deleted);
      showToast(missing ? t("montage.toastBatchDeletedWithMissing", { count: deleted.size, missing }) : t("montage.toastBatchDeleted", { count: deleted.size }));
    } catch (error) {
      showToast(formatApiError(error, t, t("montage.toastDeleteFail")), true);
    }
  };

  // Sequence

  const dropOnSequence = (id: EntryId, targetId: EntryId | null, fromPool: boolean) => {
    if (fromPool && inSequence.has(String(id))) return;
    setSequence(insertBefore(liveSequence, id, targetId));
    touch();
    if (fromPool) showToast(t("montage.toastAddedToTimeline"));
  };

  const removeEntry = (id: EntryId) => {
    setSequence(liveSequence.filter((x) => String(x) !== String(id)));
    setRadarItems((r) => {
      const next = { ...r };
      delete next[String(id)];
      return next;
    });
    setTransitions((m) => {
      const next = { ...m };
      delete next[String(id)];
      return next;
    });
    setSequenceSelection((sel) => new Set([...sel].filter((x) => x !== String(id))));
    touch();
  };

  const clickSequenceRow = (id: EntryId, additive: boolean) => {
    const key = String(id);
    setSequenceSelection((sel) => {
      if (additive) {
        const next = new Set(sel);
        if (next.has(key)) next.delete(key);
        else next.add(key);
        return next;
      }
      return sel.size === 1 && sel.has(key) ? new Set() : new Set([key]);
    });
    setPrimarySelectedId(id);
  };

  const moveSelection = (dir: "up" | "down") => {
    const moved = moveSelectionBlock(liveSequence, sequenceSelection, dir);
    if (!moved) {
      showToast(t("montage.toastNeedMoreForMove"));
      return;
    }
    setSequence(moved);
    touch();
  };

  const sortBy = (mode: SequenceSort) => {
    if (mode === "reverse" && liveSequence.length < 2) {
      showToast(t("montage.toastNeedTwo"));
      return;
    }
    setSequence(sortSequence(liveSequence, mode, (id) => clipsById.get(id) ?? null));
    touch();
  };

  const clearSequence = () => {
    setSequence([]);
    setRadarItems({});
    setTransitions({});
    setSequenceSelection(new Set());
    setPrimarySelectedId(null);
    touch();
  };

  // Radar cards

  const insertRadarCard = (candidate: Rec, where: "before" | "after") => {
    if (!liveSequence.length) {
      showToast(t("radar.noticeNeedTimeline"));
      return;
    }
    const id = newRadarId();
    const anchor = primarySelectedId !== null && liveSequence.some((x) => String(x) === String(primarySelectedId)) ? primarySelectedId : where === "before" ? liveSequence[0] : liveSequence[liveSequence.length - 1];
    const at = liveSequence.findIndex((x) => String(x) === String(anchor)) + (where === "after" ? 1 : 0);
    const next = [...liveSequence];
    next.splice(at, 0, id);
    setSequence(next);
    setRadarItems((r) => ({ ...r, [id]: { id, candidateKey: String(candidate.key ?? ""), playerName: String(candidate.player_name || t("radar.unknownPlayer")), duration: 4 } }));
    touch();
  };

  const setRadarDuration = (id: string, duration: number) => {
    const d = Math.min(60, Math.max(0.5, Math.round(duration * 2) / 2));
    setRadarItems((r) => (r[id] ? { ...r, [id]: { ...r[id], duration: d } } : r));
    touch();
  };

  const patchCandidateState = (key: string, patch: Rec) => {
    setRadarCandidateState((s) => ({ ...s, [key]: { ...(s[key] ?? {}), ...patch } }));
    touch();
  };

  const storePortrait = async (key: string, file: Blob, name?: string) => {
    try {
      const a = await montageApi.uploadPortrait(file, name);
      patchCandidateState(key, { portrait_path: a?.path ?? null, portrait_url: a?.url ? `${backendOrigin}${a.url}` : null });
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

  const useSteamAvatar = async (candidate: Rec, avatarAddress: string | null) => {
    if (!avatarAddress) {
      showToast(t("radar.noticeNoSteamAvatar"));
      return;
    }
    try {
      const response = await fetch(avatarAddress, { credentials: "omit" });
      if (!response.ok) throw new Error(String(response.status));
      const blob = await response.blob();
      const ok = await storePortrait(String(candidate.key), blob, `avatar-${candidate.key}.jpg`);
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
  const setAllTransitionTypes = (type: MontageTransitionType) => {
    if (needTwo("montage.toastNeedTwoForTransition")) return;
    setTransitions(setAllTypes(liveSequence, type));
    touch();
  };
  const applyTemplate = (theme: ThemeId) => {
    if (needTwo("montage.toastNeedTwoForTransition")) return;
    setTransitions(templateTransitions(liveSequence, theme));
    setThemeId(theme);
    touch();
  };
  const unifyDurations = () => {
    if (needTwo("montage.toastNeedTwo")) return;
    setTransitions(normalizeAllDurations(liveSequence, transitions));
    touch();
  };
  const randomize = () => {
    if (needTwo("montage.toastNeedTwo")) return;
    setTransitions(randomTransitions(liveSequence));
    touch();
  };
  const byKillType = () => {
    if (needTwo("montage.toastNeedTwo")) return;
    setTransitions(transitionsByKillType(liveSequence, (id) => (isRadarId(id) ? null : (clipsById.get(Number(id)) ?? null))));
    touch();
  };
  const editCut = (id: EntryId, patch: Partial<MontageTransition>) => {
    setTransitions((m) => {
      const current = normalizeMontageTransition(m[String(id)] ?? DEFAULT_CUT);
      const next = { ...current, ...patch };
      return { ...m, [String(id)]: normalizeMontageTransition(next.type === "none" ? { type: "none", duration: 0 } : next) };
    });
    touch();
  };

  // Media and players

  const pickMedia = async (slot: "bgm" | "intro" | "outro") => {
    try {
      const a = await montageApi.pickFile(slot === "bgm" ? "audio" : "video_or_image");
      const path = typeof a?.path === "string" ? a.path : "";
      if (!path) return;
      if (slot === "bgm") setBgmPath(path);
      else if (slot === "intro") setIntroPath(path);
      else setOutroPath(path);
      touch();
    } catch (error) {
      showToast(formatApiError(error, t, t("montage.toastPickFail")), true);
    }
  };

  const uploadAvatar = async (playerKey: string, file: Blob) => {
    try {
      const a = await montageApi.uploadAvatar(file);
      setPlayerAvatars((p) => ({ ...p, [playerKey]: { avatar_path: a?.path ?? null, avatar_url: a?.url ? `${backendOrigin}${a.url}` : avatarUrl(a?.path, backendOrigin) } }));
      touch();
    } catch {
      showToast(t("montage.playerAssetsUploadError"), true);
    }
  };

  // Export folder preference

  const persistExportDir = async (value: string) => {
    const clean = trimFolder(value);
    if (clean === trimFolder(storedExportDir)) return;
    try {
      await montageApi.saveExportDir(clean);
      setStoredExportDir(clean);
    } catch {
      showToast(t("montage.toastExportDirPreferenceSaveFail"), true);
    }
  };
  const typeExportDir = (value: string) => {
    typedDir.current = true;
    setExportDir(value);
  };

  // Export

  const exporting = useMontageExportStore((s) => s.exporting);
  const startExport = async () => {
    if (!montageClipIds.length) return showToast(t("montage.exportValidNoClips"), true);
    if (!withMp4Extension(outputFilename)) return showToast(t("montage.exportValidNoFilename"), true);
    if (!resolvedExportDir) return showToast(t("montage.exportValidNoDir"), true);
    await persistExportDir(exportDir || resolvedExportDir);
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

  const saveDraft = async (typedName: string) => {
    const name = typedName.trim() || draftName || withoutMp4Extension(outputFilename) || outputFilename;
    if (!name) return showToast(t("montage.toastNeedDraftName"), true);
    try {
      const answer = await montageApi.saveDraft(buildSaveRequest({ ...draftState(), name }));
      setDraftId(Number(answer?.id) || null);
      setDraftName(name);
      const body = answer?.body;
      if (body && typeof body === "object") {
        const restored = restoreDraft(body, new Set(pool.map((c) => Number(c.id))), (p) => avatarUrl(p, backendOrigin));
        setTransitions(restored.transitions);
        setThemeId(restored.themeId);
        setBgmVolume(restored.bgmVolume);
        setPlayerAvatars((p) => ({ ...p, ...restored.playerAvatars }));
        setNameCardsEnabled(restored.nameCardsEnabled);
        setTweenforgeEnabled(restored.tweenforgeEnabled && tweenforgeAllowed);
        setSharpenEnabled(restored.sharpenEnabled && ffmpeg.sharpenAvailable);
        setSharpenAmount(normalizeSharpenAmount(restored.sharpenAmount));
      }
      setDirty(false);
      setSavedAt(new Date().toISOString());
      showToast(t("montage.toastDraftSaved"));
    } catch (error) {
      showToast(formatApiError(error, t, t("montage.toastDraftSaveFail")) || t("montage.toastDraftSaveFail"), true);
    }
  };

  const openDraft = async (id: number) => {
    try {
      const draft = await montageApi.getDraft(id);
      const restored = restoreDraft(draft?.body, new Set(pool.map((c) => Number(c.id))), (p) => avatarUrl(p, backendOrigin));
      setSequence(restored.sequence);
      setRadarItems(restored.radarItems);
      setTransitions(restored.transitions);
      setBgmPath(restored.bgmPath);
      setBgmVolume(restored.bgmVolume);
      setBgmStartSec(restored.bgmStartSec);
      setIntroPath(restored.introPath);
      setIntroDuration(restored.introDuration);
      setOutroPath(restored.outroPath);
      setOutroDuration(restored.outroDuration);
      setOutputFilename(restored.outputFilename);
      setThemeId(restored.themeId);
      setNameCardsEnabled(restored.nameCardsEnabled);
      setTweenforgeEnabled(restored.tweenforgeEnabled);
      setSharpenEnabled(restored.sharpenEnabled);
      setSharpenAmount(normalizeSharpenAmount(restored.sharpenAmount));
      setRadarEnabled(restored.radarEnabled);
      setRadarCandidateState(restored.radarCandidateState);
      setPlayerAvatars(restored.playerAvatars);
      setPoolSelection(new Set());
      setSequenceSelection(new Set());
      setPrimarySelectedId(null);
      useMontageExportStore.getState().setLastExport(null);
      setDraftId(Number(draft?.id) || id);
      setDraftName(String(draft?.name ?? ""));
      setDirty(false);
      setSavedAt(typeof draft?.updated_at === "string" ? draft.updated_at : null);
      showToast(restored.missing ? t("montage.draftsLoadedWithMissing", { count: restored.missing }) : t("montage.draftsLoaded"));
    } catch (error) {
      showToast(formatApiError(error, t, t("montage.draftsLoadFail")) || t("montage.draftsLoadFail"), true);
    }
  };

  const forgetDraft = (id: number) => {
    if (draftId === id) setDraftId(null);
  };

  return {
    t,
    ffmpeg,
    checkFfmpeg,
    gateOpen,
    pool,
    filteredPool,
    poolLoaded,
    filter,
    setFilter,
    search,
    setSearch,
    poolSelection,
    setPoolSelection,
    togglePoolCard,
    appendToSequence,
    deleteClip,
    deleteSelectedClips,
    sequence: liveSequence,
    clipsById,
    montageClips,
    inSequence,
    sequenceSelection,
    clickSequenceRow,
    dropOnSequence,
    removeEntry,
    moveSelection,
    sortBy,
    clearSequence,
    radarEnabled,
    setRadarEnabled: (v: boolean) => (setRadarEnabled(v), touch()),
    radarItems,
    radarCandidates,
    radarCandidateState,
    insertRadarCard,
    setRadarDuration,
    patchCandidateState,
    uploadPortrait,
    useSteamAvatar,
    transitions,
    setAllTransitionTypes,
    applyTemplate,
    unifyDurations,
    randomize,
    byKillType,
    editCut,
    themeId,
    media: { bgmPath, bgmVolume, bgmStartSec, introPath, introDuration, outroPath, outroDuration },
    setMedia: {
      bgmPath: (v: string) => (setBgmPath(v), touch()),
      bgmVolume: (v: number) => (setBgmVolume(Math.min(100, Math.max(0, v))), touch()),
      bgmStartSec: (v: number) => (setBgmStartSec(Math.max(0, v)), touch()),
      introPath: (v: string) => (setIntroPath(v), touch()),
      introDuration: (v: number) => (setIntroDuration(Math.min(60, Math.max(1, Math.round(v * 2) / 2))), touch()),
      outroPath: (v: string) => (setOutroPath(v), touch()),
      outroDuration: (v: number) => (setOutroDuration(Math.min(60, Math.max(1, Math.round(v * 2) / 2))), touch()),
    },
    pickMedia,
    players,
    playerAvatars,
    uploadAvatar,
    nameCardsEnabled,
    setNameCardsEnabled: (v: boolean) => (setNameCardsEnabled(v), touch()),
    frameRates,
    tweenforgeAllowed,
    tweenforgeBlockReason,
    tweenforgeEnabled,
    setTweenforgeEnabled: (v: boolean) => (setTweenforgeEnabled(v && tweenforgeAllowed), touch()),
    sharpenEnabled,
    sharpenAmount,
    setSharpen: (patch: { sharpen_enabled?: boolean; sharpen_amount?: number }) => {
      if (patch.sharpen_enabled !== undefined) setSharpenEnabled(patch.sharpen_enabled && ffmpeg.sharpenAvailable);
      if (patch.sharpen_amount !== undefined) setSharpenAmount(normalizeSharpenAmount(patch.sharpen_amount));
      touch();
    },
    outputFilename,
    setOutputFilename: (v: string) => (setOutputFilename(v), touch()),
    exportDir,
    typeExportDir,
    persistExportDir,
    resolvedExportDir,
    outputPath,
    exporting,
    startExport,
    cancelExport,
    dialog,
    draftId,
    draftName,
    setDraftName,
    dirty,
    savedAt,
    saveDraft,
    openDraft,
    forgetDraft,
    toast,
    showToast,
    dismissToast: () => setToast(null),
  };
}

export type MontageStudio = ReturnType<typeof useMontageStudio>;
