// The editor's project assets: the loaded list and what derives from it (fonts, audio, preview
// versions), linking recordings on first use, and the body fixes each new list calls for.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { sniplineAssetStreamUrl } from "../../../lib/api-urls";
import { sniplineApi } from "../api/snipline-api";
import { clipsOf, metaOf, overlaysOf, tracksOf } from "../lib/body-utils";
import { numberOr } from "../../../lib/numbers";
import type { MediaItem } from "../lib/media-clips";
import { type AssetRecord, type RelinkReference, rewriteReferences } from "../lib/media-records";
import { editorHistoryStore } from "../stores/use-editor-history-store";
import { editorProjectStore } from "../stores/use-editor-project-store";
import { editorStore } from "../stores/use-editor-store";

export interface AssetController {
  assets: AssetRecord[];
  fontAssets: AssetRecord[];
  audioAssets: AssetRecord[];
  previewVersions: Record<string, string>;
  fontSources: Record<string, { family: string; url: string }>;
  assetById(id: unknown): AssetRecord | null;
  setLoaded(list: AssetRecord[]): void;
  reload(): Promise<AssetRecord[]>;
  ensureAsset(item: MediaItem): Promise<MediaItem | null>;
  rewriteAfterRelink(ref: RelinkReference, asset: AssetRecord): boolean;
}

export function useAssetController(projectId: number | null): AssetController {
  const [assets, setAssets] = useState<AssetRecord[]>([]);
  const backfilled = useRef(new Set<string>());
  const latestProject = useRef(projectId);
  latestProject.current = projectId;

  const reload = useCallback(async () => {
    try {
      const list = await sniplineApi.listAssets({ projectId: latestProject.current, limit: 500 });
      setAssets(list);
      return list;
    } catch {
      setAssets([]);
      return [];
    }
  }, []);
  useEffect(() => {
    void reload();
  }, [projectId, reload]);

  // Every new list: alpha movies move to video tracks, image overlays get their source size,
  // and each asset's duration is given once to the first clip that uses it.
  useEffect(() => {
    if (!assets.length) return;
    const editor = editorStore.getState();
    editor.migrateAlphaMovOverlaysToVideoTracks(assets);
    const body = editorProjectStore.getState().body;
    if (!body) return;
    const outW = numberOr(body.output?.width, 1920);
    const outH = numberOr(body.output?.height, 1080);
    for (const o of overlaysOf(body)) {
      const meta = metaOf(o);
      if (meta.kind !== "image" || (meta.source_width && meta.source_height)) continue;
      const asset = assets.find((a) => String(a.id) === String(meta.asset_id));
      const w = Number(asset?.width);
      const h = Number(asset?.height);
      if (!(w > 0 && h > 0)) continue;
      const width = Math.max(0.01, numberOr(o.transform?.width, 0.33) || 0.33);
      editor.updateOverlay(String(o.id), { transform: { ...o.transform, width, height: (outW / outH) * width * (h / w) }, meta: { ...meta, source_width: w, source_height: h } });
    }
    for (const a of assets) {
      const d = Number(a.duration_sec);
      const key = `${a.id}:${d}`;
      if (!(d > 0.05) || backfilled.current.has(key)) continue;
      backfilled.current.add(key);
      const clip = tracksOf(editorProjectStore.getState().body).flatMap(clipsOf).find((c) => String(metaOf(c).asset_id ?? "") === String(a.id));
      if (clip) editor.backfillClipSourceDuration(String(clip.id), d);
    }
  }, [assets]);

  const derived = useMemo(() => {
    const previewVersions: Record<string, string> = {};
    const fontSources: Record<string, { family: string; url: string }> = {};
    for (const a of assets) {
      previewVersions[String(a.id)] = String(a.preview_proxy_version ?? "source");
      if (a.kind === "font" && a.file_path) fontSources[String(a.file_path)] = { family: `SniplineProjectFont_${a.id}`, url: sniplineAssetStreamUrl(a.id) };
    }
    return { fontAssets: assets.filter((a) => a.kind === "font"), audioAssets: assets.filter((a) => a.kind === "audio"), previewVersions, fontSources };
  }, [assets]);

  const ensureAsset = useCallback(
    async (item: MediaItem): Promise<MediaItem | null> => {
      if (item.mediaKind !== "recorded") return item;
      const pid = latestProject.current;
      const recordingId = Number(item.id);
      if (pid === null || !Number.isFinite(recordingId) || recordingId <= 0) return null;
      try {
        const linked = await sniplineApi.linkRecordedAsset({ projectId: pid, recordingId });
        const list = await reload();
        if (!linked) return null;
        return list.find((a) => String(a.id) === String(linked.id)) ?? linked;
      } catch {
        return null;
      }
    },
    [reload],
  );

  const rewriteAfterRelink = useCallback((ref: RelinkReference, asset: AssetRecord) => {
    const body = editorProjectStore.getState().body;
    if (!body || !asset.file_path) return false;
    const next = rewriteReferences(body, ref, asset);
    if (!next) return false;
    editorHistoryStore.getState().push(body);
    editorProjectStore.getState().commitBody(next);
    return true;
  }, []);

  const assetById = useCallback((id: unknown) => assets.find((a) => String(a.id) === String(id)) ?? null, [assets]);
  return { assets, ...derived, assetById, setLoaded: setAssets, reload, ensureAsset, rewriteAfterRelink };
}
