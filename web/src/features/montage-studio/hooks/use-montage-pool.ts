// The studio's gate and pool: the FFmpeg check (on every route change and quietly when the
// window regains focus), the recordings once the gate opens, their filter, search and selection,
// and deleting recordings.
import { useCallback, useEffect, useState } from "react";
import type { RecordedClip } from "../../../lib/api/montage";
import { formatApiError } from "../../../lib/api-error";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { montageApi } from "../api/montage-api";
import type { PoolFilter } from "../lib/pool-filters";

export interface FfmpegCheck {
  loading: boolean;
  ok: boolean;
  reason?: string;
  // The backend's own words for the reason (how to get FFmpeg here).
  message?: string;
  failed: boolean;
  tweenforgeAvailable: boolean;
  sharpenAvailable: boolean;
  legacySharpen: boolean;
}

const UNCHECKED: FfmpegCheck = { loading: true, ok: false, failed: false, tweenforgeAvailable: false, sharpenAvailable: false, legacySharpen: false };

export function useMontagePool({ pathname, t, showToast, onRemoved }: { pathname: string; t: TranslateFn; showToast: (text: string, error?: boolean) => void; onRemoved: (ids: Set<number>) => void }) {
  const [ffmpeg, setFfmpeg] = useState<FfmpegCheck>(UNCHECKED);
  const [pool, setPool] = useState<RecordedClip[]>([]);
  const [poolLoaded, setPoolLoaded] = useState(false);
  const [poolSelection, setPoolSelection] = useState<Set<number>>(new Set());
  const [filter, setFilter] = useState<PoolFilter>("all");
  const [search, setSearch] = useState("");

  const checkFfmpeg = useCallback(async (showLoading = true) => {
    if (showLoading) setFfmpeg((f) => ({ ...f, loading: true }));
    try {
      const a = await montageApi.checkFfmpeg();
      setFfmpeg({
        loading: false,
        ok: a.ok === true,
        reason: a.reason,
        message: a.message,
        failed: false,
        tweenforgeAvailable: a.tweenforge_available === true,
        sharpenAvailable: a.tweenforge_sharpen_available === true,
        legacySharpen: a.tweenforge_legacy_sharpen === true,
      });
    } catch {
      setFfmpeg({ ...UNCHECKED, loading: false, failed: true });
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

  const loadPool = useCallback(async () => {
    await montageApi.purgeMissing().catch(() => undefined);
    try {
      setPool((await montageApi.listClips()).items);
    } catch {
      setPool([]);
      showToast(t("montage.toastClipsLoadFail"), true);
    }
    setPoolLoaded(true);
  }, [showToast, t]);
  useEffect(() => {
    if (gateOpen && !poolLoaded) void loadPool();
  }, [gateOpen, poolLoaded, loadPool]);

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

  const remove = (ids: Set<number>) => {
    setPool((p) => p.filter((c) => !ids.has(c.id)));
    setPoolSelection((sel) => new Set([...sel].filter((x) => !ids.has(x))));
    onRemoved(ids);
  };

  const deleteClip = async (id: number) => {
    try {
      await montageApi.deleteClip(id);
      remove(new Set([id]));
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
      const deleted = new Set(answer.deleted);
      remove(deleted);
      showToast(answer.notFound ? t("montage.toastBatchDeletedWithMissing", { count: deleted.size, missing: answer.notFound }) : t("montage.toastBatchDeleted", { count: deleted.size }));
    } catch (error) {
      showToast(formatApiError(error, t, t("montage.toastDeleteFail")), true);
    }
  };

  return { ffmpeg, checkFfmpeg, gateOpen, pool, poolLoaded, filter, setFilter, search, setSearch, poolSelection, setPoolSelection, togglePoolCard, deleteClip, deleteSelectedClips };
}
