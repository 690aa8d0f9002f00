// The media bin: the application's recordings and the project's linked assets, linking files by
// path (picker, desktop drop), voice-overs, deleting unused assets and relinking missing ones.
import { FolderPlus, Loader2, Mic, RefreshCw, Search, Square, X } from "lucide-react";
import { type DragEvent, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { desktopBridge } from "../../../../lib/desktop-bridge";
import { httpStatus, parseErrorDetail } from "../../../../lib/api-error";
import { useT } from "../../../../lib/i18n/use-t";
import { sniplineApi } from "../../api/snipline-api";
import type { AssetController } from "../../hooks/use-asset-controller";
import { elapsedText, useVoiceover } from "../../hooks/use-voiceover";
import type { UnavailableAsset } from "../../../../lib/api/snipline";
import type { Body } from "../../lib/body-utils";
import { refusedFileLines, refusedLinkLines } from "../../lib/link-refusals";
import type { MediaItem } from "../../lib/media-clips";
import {
  type AssetRecord,
  assetUsable,
  droppedPaths,
  LINKABLE_EXTENSIONS,
  LOCAL_FILTERS,
  localView,
  mediaSignature,
  normPath,
  RECORDING_FILTERS,
  type RecordingRecord,
  recordingsView,
  relinkFits,
  uniquePaths,
} from "../../lib/media-records";
import { editorProjectStore } from "../../stores/use-editor-project-store";
import { AssetCard, RecordingCard } from "./media-cards";
import { onTabListKeyDown, tabStop } from "../../../../components/ui/tab-list-keys";

export interface MediaBinProps {
  projectId: number | null;
  selectedMediaId: unknown;
  selectedTrackType: string | null;
  usedAssetIds: Set<number>;
  body: Body | null;
  assets: AssetController;
  // Answers what to say about where the item went, when it did not go where asked.
  onAdd(item: MediaItem): Promise<string | null>;
  onReplace(item: MediaItem): void;
  onUseFont(item: MediaItem): void;
  onRecordedDurationChange(id: unknown, seconds: number): void;
}

type View = "recorded" | "local";
type Progress = { index: number; total: number; percent: number; name: string };

const responseDetail = (error: unknown) => (error as { response?: { data?: { detail?: unknown } } })?.response?.data?.detail;
const isCancel = (error: unknown) => (error as { name?: string; code?: string })?.name === "CanceledError" || (error as { code?: string })?.code === "ERR_CANCELED";

// An audio file's duration from its metadata, given up after 8 seconds.
function audioDuration(file: File): Promise<number | null> {
  return new Promise((resolve) => {
    const el = document.createElement("audio");
    const url = URL.createObjectURL(file);
    const finish = (value: number | null) => {
      window.clearTimeout(timer);
      URL.revokeObjectURL(url);
      resolve(value);
    };
    const timer = window.setTimeout(() => finish(null), 8000);
    el.preload = "metadata";
    el.onloadedmetadata = () => finish(Number.isFinite(el.duration) ? el.duration : null);
    el.onerror = () => finish(null);
    el.src = url;
  });
}

export function MediaBin({ projectId, selectedMediaId, selectedTrackType, usedAssetIds, body, assets, onAdd, onReplace, onUseFont, onRecordedDurationChange }: MediaBinProps) {
  const t = useT();
  const [view, setView] = useState<View>("recorded");
  const [filter, setFilter] = useState("all");
  const [search, setSearch] = useState("");
  const [recordings, setRecordings] = useState<RecordingRecord[]>([]);
  const [unavailable, setUnavailable] = useState<UnavailableAsset[]>([]);
  const [message, setMessage] = useState("");
  const [notice, setNotice] = useState("");
  const [busy, setBusy] = useState({ picking: false, linking: false, uploading: false, validating: false, loadingRecordings: false });
  const [deletingId, setDeletingId] = useState<unknown>(null);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [hover, setHover] = useState(false);
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const uploadAbort = useRef<AbortController | null>(null);
  const durationPatches = useRef(new Map<string, string>());
  const setFlag = (key: keyof typeof busy, value: boolean) => setBusy((b) => ({ ...b, [key]: value }));
  const reloadAssets = assets.reload;

  const [recordingsLoaded, setRecordingsLoaded] = useState(false);
  const loadRecordings = useCallback(async () => {
    setFlag("loadingRecordings", true);
    try {
      const list = await sniplineApi.listRecordedClips({ limit: 500, offset: 0 });
      setRecordings(list);
      editorProjectStore.getState().setMediaCache(list);
    } catch {
      setRecordings([]);
      setMessage(t("snipline.media.loadRecordingsFailed"));
    } finally {
      setFlag("loadingRecordings", false);
      setRecordingsLoaded(true);
    }
  }, [t]);
  useEffect(() => {
    if (view === "recorded") void loadRecordings();
  }, [view, loadRecordings]);

  const signature = useMemo(() => mediaSignature(body), [body]);
  const bodyRef = useRef(body);
  bodyRef.current = body;
  const validate = useCallback(async () => {
    const current = bodyRef.current;
    if (!current) {
      setUnavailable([]);
      return;
    }
    setFlag("validating", true);
    try {
      setUnavailable(await sniplineApi.validateAssets(current));
    } catch {
      setUnavailable([]);
    } finally {
      setFlag("validating", false);
    }
  }, []);
  useEffect(() => {
    void validate();
  }, [signature, validate]);
  // Checking again also reads the assets again: a file that came back is usable on its card too.
  const recheck = async () => {
    await reloadAssets();
    await validate();
  };

  // What the bin says lies below its link area and controls: brought into view, also in a short window.
  const messageBox = useRef<HTMLParagraphElement | null>(null);
  const noticeBox = useRef<HTMLParagraphElement | null>(null);
  useEffect(() => {
    if (message) messageBox.current?.scrollIntoView?.({ block: "nearest" });
  }, [message]);
  useEffect(() => {
    if (notice) noticeBox.current?.scrollIntoView?.({ block: "nearest" });
  }, [notice]);

  const add = (item: MediaItem) => {
    setNotice("");
    void onAdd(item).then((said) => setNotice(said ?? ""));
  };

  const showLocal = () => {
    setView("local");
    setFilter("all");
  };

  // A project with local files and no recordings opens on its files, until a view is chosen.
  const viewChosen = useRef(false);
  useEffect(() => {
    viewChosen.current = false;
  }, [projectId]);
  useEffect(() => {
    if (viewChosen.current || view !== "recorded" || !recordingsLoaded) return;
    if (!recordingsView(assets.assets, recordings, "all", "").length && localView(assets.assets, "all", "").length) showLocal();
  }, [view, recordingsLoaded, recordings, assets.assets]);

  const linkPaths = async (paths: unknown[]) => {
    const list = uniquePaths(paths);
    if (!list.length) return;
    setFlag("linking", true);
    setMessage("");
    try {
      const { failed } = await sniplineApi.linkAssets({ paths: list, projectId });
      await reloadAssets();
      showLocal();
      if (failed.length) setMessage(refusedFileLines(failed, t).join("\n"));
    } catch (error) {
      setMessage(refusedLinkLines(list, error, t).join("\n"));
    } finally {
      setFlag("linking", false);
    }
  };

  const pick = async (multiple: boolean): Promise<string[] | null> => {
    try {
      if (desktopBridge) {
        const answer = await desktopBridge.showOpenDialog({
          title: t("snipline.media.chooseFiles"),
          filters: [{ name: t("snipline.media.linkTitle"), extensions: LINKABLE_EXTENSIONS }],
          properties: multiple ? ["openFile", "multiSelections"] : ["openFile"],
        });
        return answer.canceled ? [] : answer.filePaths;
      }
      return await sniplineApi.pickFiles({ fileType: "snipline_asset", multiple });
    } catch (error) {
      // 503: the backend cannot show a chooser here (no display, no dialog program).
      setMessage(t(httpStatus(error) === 503 ? "snipline.media.pickerUnavailable" : "snipline.media.pickerFailed"));
      return null;
    }
  };

  const chooseAndLink = async () => {
    if (busyRef.current.picking || busyRef.current.linking) return;
    setFlag("picking", true);
    const paths = await pick(true);
    setFlag("picking", false);
    if (paths?.length) await linkPaths(paths);
  };

  const onZoneDragOver = (e: DragEvent<HTMLElement>) => {
    if (busy.picking || busy.linking) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "link";
    setHover(true);
  };
  const onZoneDragLeave = (e: DragEvent<HTMLElement>) => {
    const next = e.relatedTarget as Node | null;
    if (!next || !e.currentTarget.contains(next)) setHover(false);
  };
  const onZoneDrop = async (e: DragEvent<HTMLElement>) => {
    e.preventDefault();
    setHover(false);
    if (busy.picking || busy.linking) return;
    const files = Array.from(e.dataTransfer.files ?? []);
    const paths = droppedPaths(
      files.map((f) => (f as File & { path?: unknown }).path),
      e.dataTransfer.getData("text/uri-list"),
      e.dataTransfer.getData("text/plain"),
    );
    if (paths.length) {
      await linkPaths(paths);
      return;
    }
    if (files.length && desktopBridge) {
      try {
        const resolved = await desktopBridge.resolveDroppedFilePaths(e.dataTransfer.files);
        if (resolved.length) {
          await linkPaths(resolved);
          return;
        }
      } catch {
        // falls through to the message below
      }
      setMessage(t("snipline.media.dropPathUnavailable"));
      return;
    }
    if (files.length || Array.from(e.dataTransfer.types ?? []).includes("Files")) setMessage(t("snipline.media.dropPathUnavailable"));
  };

  const upload = async (files: File[]) => {
    setFlag("uploading", true);
    setMessage("");
    try {
      for (let index = 0; index < files.length; index += 1) {
        const file = files[index];
        const duration = file.type.startsWith("audio/") ? await audioDuration(file) : null;
        const abort = new AbortController();
        uploadAbort.current = abort;
        setProgress({ index, total: files.length, percent: 0, name: file.name });
        await sniplineApi.uploadGeneratedAsset({
          file,
          projectId,
          clientDurationSec: duration !== null ? Math.round(duration * 1000) / 1000 : null,
          signal: abort.signal,
          onUploadProgress: (p) => {
            const percent = p.total ? Math.min(100, Math.max(0, Math.round((p.loaded / p.total) * 100))) : 0;
            setProgress({ index, total: files.length, percent, name: file.name });
          },
        });
      }
      await reloadAssets();
      showLocal();
    } catch (error) {
      if (!isCancel(error)) setMessage(t("snipline.media.uploadFailed"));
    } finally {
      uploadAbort.current = null;
      setProgress(null);
      setFlag("uploading", false);
    }
  };
  const voiceover = useVoiceover((file) => void upload([file]));

  const deleteAsset = async (asset: AssetRecord) => {
    const id = Number(asset.id);
    if (!(id > 0) || usedAssetIds.has(id)) return;
    if (!window.confirm(t("snipline.media.deleteAssetConfirm", { name: asset.name || asset.id }))) return;
    setDeletingId(asset.id);
    try {
      await sniplineApi.deleteAsset(asset.id);
      await reloadAssets();
    } catch {
      // the list stays as it was
    } finally {
      setDeletingId(null);
    }
  };

  const onDuration = (record: RecordingRecord, seconds: number) => {
    if (!(seconds > 0.05) || Math.abs(seconds - record.duration) <= 0.05) return;
    setRecordings((list) => list.map((r) => (r.id === record.id ? { ...r, duration: seconds, _raw: { ...r._raw, duration_sec: seconds } } : r)));
    onRecordedDurationChange(record.id, seconds);
    if (record.mediaKind !== "recorded") return;
    const key = String(record.id);
    const value = seconds.toFixed(3);
    if (durationPatches.current.get(key) === value) return;
    durationPatches.current.set(key, value);
    sniplineApi
      .patchRecordedClipDuration(record.id, seconds)
      .catch(() => undefined)
      .finally(() => {
        if (durationPatches.current.get(key) === value) durationPatches.current.delete(key);
      });
  };

  // Relinking: the user picks one file, which must fit what the project referred to.
  const relink = async (reference: { kind: string; path: string; sourceId?: unknown }, record: AssetRecord | null) => {
    if (busyRef.current.picking || busyRef.current.linking || busyRef.current.validating || projectId === null) return;
    setFlag("picking", true);
    const picked = await pick(false);
    setFlag("picking", false);
    const path = picked?.[0];
    if (!path) return;
    setFlag("validating", true);
    setMessage("");
    let fresh: AssetRecord | null = null;
    try {
      let linked: AssetRecord | null;
      if (record) linked = await sniplineApi.relinkAsset(record.id, path);
      else {
        const answered = (await sniplineApi.linkAssets({ paths: [path], projectId })).items[0] ?? null;
        linked = answered;
        // A file the project already has is answered with its own asset, which a misfit must not delete.
        if (answered && !assets.assets.some((a) => String(a.id) === String(answered.id))) fresh = answered;
      }
      if (!linked) throw new Error("relink answered no asset");
      if (!relinkFits(reference.kind, linked)) {
        if (fresh) await sniplineApi.deleteAsset(fresh.id).catch(() => undefined);
        setMessage(t("snipline.media.relinkTypeMismatch"));
        return;
      }
      const rewritten = assets.rewriteAfterRelink(reference, linked);
      if (!rewritten && fresh) throw new Error("nothing referred to the relinked file");
      await reloadAssets();
      setFlag("validating", false);
      await validate();
      showLocal();
    } catch (error) {
      const code = parseErrorDetail(responseDetail(error)).code;
      setMessage(
        t(code === "SNIPLINE_ASSET_IDENTITY_MISMATCH" ? "snipline.media.relinkIdentityMismatch" : code === "SNIPLINE_ASSET_TYPE_MISMATCH" ? "snipline.media.relinkTypeMismatch" : "snipline.media.relinkFailed"),
      );
    } finally {
      setFlag("validating", false);
    }
  };
  const relinkReported = (item: UnavailableAsset) => {
    const path = String(item.path ?? "");
    const record = assets.assets.find((a) => normPath(a.file_path) === normPath(path)) ?? null;
    void relink({ kind: String(item.kind ?? item.reference ?? ""), path, sourceId: item.source_id }, record);
  };
  const relinkCard = (asset: AssetRecord) =>
    void relink({ kind: asset.origin_type === "quorvis_recording" ? "recording" : asset.kind === "image" ? "overlay" : asset.kind, path: String(asset.file_path ?? ""), sourceId: asset.origin_ref }, asset);

  const recordingList = useMemo(() => (view === "recorded" ? recordingsView(assets.assets, recordings, filter, search) : []), [view, assets.assets, recordings, filter, search]);
  const localList = useMemo(() => (view === "local" ? localView(assets.assets, filter, search) : []), [view, assets.assets, filter, search]);
  const count = view === "recorded" ? recordingList.length : localList.length;
  const filters = view === "recorded" ? RECORDING_FILTERS : LOCAL_FILTERS;
  const selected = selectedMediaId === null || selectedMediaId === undefined ? null : String(selectedMediaId);
  const version = (id: unknown) => assets.previewVersions[String(id)] ?? "source";
  const assetFitsTrack = (a: AssetRecord) =>
    assetUsable(a) && ((selectedTrackType === "video" && (a.kind === "video" || a.kind === "webm")) || (selectedTrackType === "audio" && a.kind === "audio"));

  return (
    <section className="snipline-media-bin" data-testid="snipline-media-bin">
      <header className="snipline-media-head">
        <div>
          <strong>{t("snipline.media.libraryTitle")}</strong> <span className="snipline-count">{count}</span>
          <p className="muted">{t("snipline.media.libraryHint")}</p>
        </div>
        <div className="snipline-media-views" role="tablist" onKeyDown={onTabListKeyDown}>
          {(["recorded", "local"] as const).map((v) => (
            <button
              key={v}
              type="button"
              role="tab"
              aria-selected={view === v}
              tabIndex={tabStop(view === v)}
              className={view === v ? "is-active" : ""}
              onClick={() => {
                viewChosen.current = true;
                setView(v);
                setFilter("all");
              }}
            >
              {t(v === "recorded" ? "snipline.media.quorvisRecording" : "snipline.media.localUpload")}
            </button>
          ))}
        </div>
      </header>
      <label className="snipline-media-search">
        <Search size={13} aria-hidden />
        <input value={search} placeholder={t(view === "recorded" ? "snipline.media.searchRecorded" : "snipline.media.searchLocal")} onChange={(e) => setSearch(e.target.value)} />
      </label>
      <div className="snipline-media-filters">
        {filters.map((f) => (
          <button key={f} type="button" className={filter === f ? "is-active" : ""} aria-pressed={filter === f} onClick={() => setFilter(f)}>
            {t(view === "recorded" ? `snipline.media.category.${f}` : `snipline.media.kind.${f}`)}
          </button>
        ))}
      </div>
      {view === "local" && (
        <>
          <button
            type="button"
            className={`snipline-media-drop${hover ? " is-over" : ""}`}
            data-testid="snipline-media-drop"
            disabled={busy.picking || busy.linking}
            onClick={() => void chooseAndLink()}
            onDragOver={onZoneDragOver}
            onDragLeave={onZoneDragLeave}
            onDrop={(e) => void onZoneDrop(e)}
          >
            {busy.picking || busy.linking ? <Loader2 size={14} className="spin" aria-hidden /> : <FolderPlus size={14} aria-hidden />}
            <span>{hover ? t("snipline.media.dropRelease") : t("snipline.media.linkTitle")}</span>
          </button>
          <p className="muted snipline-media-hint">{t("snipline.media.dragHint")}</p>
          <div className="snipline-voiceover">
            {voiceover.recording ? (
              <button type="button" className="btn btn-secondary btn-sm" onClick={voiceover.stop}>
                <Square size={12} aria-hidden /> {t("snipline.voiceover.recording", { time: elapsedText(voiceover.elapsed) })}
              </button>
            ) : (
              <button type="button" className="btn btn-secondary btn-sm" disabled={busy.uploading} onClick={() => void voiceover.start()}>
                <Mic size={12} aria-hidden /> {busy.uploading ? t("snipline.voiceover.adding") : t("snipline.voiceover.start")}
              </button>
            )}
            {voiceover.error && <span className="snipline-error">{t(`snipline.voiceover.${voiceover.error}`)}</span>}
          </div>
        </>
      )}
      {progress && (
        <div className="snipline-upload" data-testid="snipline-upload">
          <span>{progress.name}</span>
          <span>
            {progress.index + 1}/{progress.total}
          </span>
          <progress max={100} value={progress.percent} />
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => uploadAbort.current?.abort()}>
            <X size={12} aria-hidden /> {t("snipline.media.cancelUpload")}
          </button>
        </div>
      )}
      {message && (
        <p ref={messageBox} className="snipline-error snipline-media-message" role="alert" data-testid="snipline-media-message">
          {message}
        </p>
      )}
      {notice && (
        <p ref={noticeBox} className="snipline-media-notice" role="status" data-testid="snipline-media-notice">
          {notice}
        </p>
      )}
      {unavailable.length > 0 && (
        <div className="snipline-unavailable" data-testid="snipline-unavailable">
          <div className="snipline-unavailable-head">
            <strong>{t("snipline.media.unavailableAssets", { count: unavailable.length })}</strong>
            <button type="button" className="btn btn-ghost btn-sm" disabled={busy.validating} onClick={() => void recheck()}>
              <RefreshCw size={12} className={busy.validating ? "spin" : ""} aria-hidden /> {t("snipline.media.recheckAssets")}
            </button>
          </div>
          {unavailable.map((item, i) => (
            <div key={`${String(item.path)}-${i}`} className="snipline-unavailable-row">
              <span title={String(item.path ?? "")}>{String(item.name || "") || t("snipline.media.missingAssetPath")}</span>
              <button type="button" className="btn btn-ghost btn-sm" disabled={busy.validating} onClick={() => relinkReported(item)}>
                {t("snipline.media.relink")}
              </button>
            </div>
          ))}
        </div>
      )}
      <div className="snipline-media-grid">
        {view === "recorded" && busy.loadingRecordings && recordingList.length === 0 && <Loader2 size={16} className="spin" aria-hidden />}
        {recordingList.map((r) => (
          <RecordingCard
            key={`${r.mediaKind}-${r.id}`}
            record={r}
            selected={selected !== null && (String(r.id) === selected || String(r.recordingId ?? "") === selected)}
            canReplace={selectedTrackType === "video"}
            previewVersion={version(r.id)}
            onAdd={add}
            onReplace={onReplace}
            onRelink={relinkCard}
            onDuration={onDuration}
          />
        ))}
        {localList.map((a) => (
          <AssetCard
            key={String(a.id)}
            asset={a}
            selected={selected === String(a.id)}
            inUse={usedAssetIds.has(Number(a.id))}
            deleting={deletingId === a.id}
            canReplace={assetFitsTrack(a)}
            previewVersion={version(a.id)}
            onAdd={add}
            onUseFont={onUseFont}
            onReplace={onReplace}
            onDelete={(asset) => void deleteAsset(asset)}
            onRelink={relinkCard}
          />
        ))}
      </div>
    </section>
  );
}
