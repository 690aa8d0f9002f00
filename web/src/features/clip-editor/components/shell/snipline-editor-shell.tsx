// The clip editor's one screen: the FFmpeg gate, project loading, the start page or the editor
// with its toolbar, four docks and modal layers. Project data lives in the stores; the shell
// reads them and hands values and callbacks to the docks.
import { Loader2 } from "lucide-react";
import { type DragEvent, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { ExportProgressDialog, FfmpegGate } from "../../../../components/ui/export";
import { FfmpegDownloadControl } from "../../../../components/ui/ffmpeg-download/ffmpeg-download-control";
import { useT } from "../../../../lib/i18n/use-t";
import type { ExportPhase } from "../../../../lib/export";
import { useAssetController } from "../../hooks/use-asset-controller";
import { useEditorShortcuts } from "../../hooks/use-editor-shortcuts";
import { useFfmpegGate } from "../../hooks/use-ffmpeg-gate";
import { useProjectAutosave } from "../../hooks/use-project-autosave";
import { useProjectExport } from "../../hooks/use-project-export";
import { usePreviewWiring } from "../../hooks/use-preview-wiring";
import { type Body, clipsOf, findClip, findOverlay, metaOf, tracksOf } from "../../lib/body-utils";
import { defaultExportDir, exportFilename } from "../../lib/export-rules";
import type { MediaItem } from "../../lib/media-clips";
import { usedAssetIds } from "../../lib/media-records";
import { displacedPlacement } from "../../lib/placement-notice";
import { formatMonitorTime } from "../../lib/playback-sync";
import { createProjectActions } from "../../lib/project-actions";
import { DEFAULT_TEXT_SETTINGS, type PendingTextSettings } from "../../lib/text-settings";
import { editorProjectStore, useEditorProjectStore } from "../../stores/use-editor-project-store";
import { editorStore, useEditorStore } from "../../stores/use-editor-store";
import { PresetsDrawer } from "../dialogs/presets-drawer";
import { ExportPanel } from "../export/export-panel";
import { PROJECT_MUSIC_SECTION } from "../inspector/audio-panel";
import { InspectorPanel, type InspectorTab } from "../inspector/inspector-panel";
import { MediaBin } from "../media-bin/media-bin";
import { PreviewDock } from "./preview-dock";
import { NewProjectDialog } from "../project/new-project-dialog";
import { StartPage } from "../project/start-page";
import { RecoveryDialog } from "../recovery-dialog";
import { TimelineView } from "../timeline/timeline-view";
import { DockLayout } from "./dock-layout";
import { EditorToolbar } from "./editor-toolbar";
import { ExportSettingsDialog } from "./export-settings-dialog";

export interface SniplineEditorShellProps {
  projectName?: string;
  defaultInspectorTab?: InspectorTab | "export";
  defaultExportOpen?: boolean;
  onExportPhaseChange?: (phase: ExportPhase) => void;
}

// The first visible video track with a recording or a video file: the clips the export counts.
function exportableClipCount(body: Body | null): number {
  for (const track of tracksOf(body)) {
    if (track.type !== "video" || track.hidden) continue;
    const clips = clipsOf(track).filter((c) => c.source_type === "recorded_clip" || (c.source_type === "file" && c.file_path));
    if (clips.length) return clips.length;
  }
  return 0;
}

export function SniplineEditorShell({ projectName, defaultInspectorTab = "clip", defaultExportOpen = false, onExportPhaseChange }: SniplineEditorShellProps) {
  const t = useT();
  const location = useLocation();
  const navigate = useNavigate();
  const body = useEditorProjectStore((s) => s.body);
  const projectId = useEditorProjectStore((s) => s.projectId);
  const storeName = useEditorProjectStore((s) => s.projectName);
  const loading = useEditorProjectStore((s) => s.loading);
  const dirty = useEditorProjectStore((s) => s.dirty);
  const mediaCache = useEditorProjectStore((s) => s.mediaCache);
  const patchOutput = useEditorProjectStore((s) => s.patchOutput);
  const selectedClipId = useEditorStore((s) => s.selectedClipId);
  const selectedTrackId = useEditorStore((s) => s.selectedTrackId);

  const [tab, setTab] = useState<InspectorTab>(defaultInspectorTab === "export" ? "clip" : defaultInspectorTab);
  const [exportOpen, setExportOpen] = useState(defaultExportOpen || defaultInspectorTab === "export");
  const [presetsOpen, setPresetsOpen] = useState(false);
  const [startNewOpen, setStartNewOpen] = useState(false);
  const [pendingText, setPendingText] = useState<PendingTextSettings>(DEFAULT_TEXT_SETTINGS);
  const actions = useMemo(() => createProjectActions(), []);

  const { ffmpegGate, checkFfmpegGate } = useFfmpegGate({
    pathname: location.pathname,
    tweenforgeEnabled: body?.output?.tweenforge_enabled === true,
    sharpenEnabled: body?.output?.sharpen_enabled === true,
    patchOutput,
  });
  useProjectAutosave();
  const started = useRef(false);
  useEffect(() => {
    if (started.current || ffmpegGate.loading || ffmpegGate.blocked) return;
    started.current = true;
    void editorProjectStore
      .getState()
      .loadOrCreateProject()
      .then(() => {
        editorStore.getState().setPlayhead(0);
        editorStore.getState().clearSelection();
      });
  }, [ffmpegGate.loading, ffmpegGate.blocked]);

  const assets = useAssetController(projectId);
  const preview = usePreviewWiring({ assets });
  const editorOpen = !ffmpegGate.loading && !ffmpegGate.blocked && projectId !== null && !!body;
  useEditorShortcuts({ togglePlay: () => preview.togglePlay() }, editorOpen);

  // The inspector follows the selection.
  useEffect(() => {
    if (!selectedClipId || !body) return;
    const overlay = findOverlay(body, selectedClipId);
    if (overlay) setTab(overlay.type === "text" ? "text" : "clip");
    else setTab(findClip(body, selectedClipId)?.track.type === "audio" ? "audio" : "clip");
    // Only a change of the selected item or track moves the tab.
  }, [selectedClipId, selectedTrackId]);

  const recordingsById = mediaCache;
  const exportFlow = useProjectExport({
    body,
    dirty,
    exportableClipCount: exportableClipCount(body),
    onExportPhaseChange,
    outputDir: String(body?.output?.dir ?? ""),
    outputDirHint: defaultExportDir(body, recordingsById),
    outputFilename: exportFilename(body?.output, projectName ?? storeName),
    patchOutput,
    projectId,
    projectName: projectName ?? storeName,
    saveProject: () => editorProjectStore.getState().saveProject(),
    currentBody: () => editorProjectStore.getState().body,
    recordingsById,
  });

  // Media handlers of the bin, the timeline and the preview.
  const media = useMemo(
    () => ({
      // Answers what the media bin should say about where the item went, if anything.
      addToTimeline: async (item: MediaItem): Promise<string | null> => {
        const asset = await assets.ensureAsset(item);
        if (!asset) return null;
        const playhead = editorStore.getState().playheadSec;
        if (!editorStore.getState().addFromMediaBin(asset) || asset.mediaKind !== "asset" || asset.kind !== "audio") return null;
        const placed = displacedPlacement(editorProjectStore.getState().body, editorStore.getState().selectedClipId, playhead);
        return placed ? t("snipline.media.soundPlacedAtEnd", { track: placed.track, time: formatMonitorTime(placed.start), tab: t("snipline.inspector.audio"), section: PROJECT_MUSIC_SECTION }) : null;
      },
      replaceSelected: async (item: MediaItem) => {
        const asset = await assets.ensureAsset(item);
        if (asset) editorStore.getState().replaceSelectedClipSource(asset);
      },
      timelineDrop: async (item: MediaItem, trackId: string, time: number, options?: { createNewTrack?: boolean; createBelow?: boolean; audioOnly?: boolean }) => {
        const asset = await assets.ensureAsset(item);
        if (!asset) return;
        const s = editorStore.getState();
        if (asset.mediaKind === "asset" && (trackId === "overlay" || trackId.startsWith("ot")) && asset.kind !== "audio") {
          s.addOverlayFromAsset(asset, { x: 0.5, y: 0.5, atTime: Number.isFinite(time) ? time : s.playheadSec, overlayTrackId: trackId === "overlay" ? null : trackId });
          return;
        }
        if (!Number.isFinite(time)) s.addMediaToTrack(asset, trackId);
        else s.addMediaAtTime(asset, trackId, time, options ? { createNewTrack: options.createNewTrack, audioOnly: options.audioOnly } : undefined);
      },
      previewDrop: async (item: unknown, at: { x: number; y: number }) => {
        const asset = await assets.ensureAsset(item as MediaItem);
        if (asset && asset.mediaKind === "asset") editorStore.getState().addOverlayFromAsset(asset, { x: at.x, y: at.y, atTime: editorStore.getState().playheadSec });
      },
      useFont: (asset: MediaItem) => {
        const name = String(asset.name ?? "").replace(/\.[^.]+$/, "");
        setPendingText((p) => ({ ...p, font_family: name || "Uploaded font", font_file: String(asset.file_path ?? asset.path ?? "") }));
        setTab("text");
      },
      recordedDurationChange: (id: unknown, seconds: number) => {
        if (!(seconds >= 0.05)) return;
        const cache = editorProjectStore.getState().mediaCache;
        const entry = cache[String(id)];
        if (entry && Math.abs(Number(entry.duration_sec ?? entry.duration ?? 0) - seconds) > 0.05) {
          editorProjectStore.getState().setMediaCache(Object.values({ ...cache, [String(id)]: { ...entry, duration_sec: seconds, duration: seconds } }));
        }
        const clip = tracksOf(editorProjectStore.getState().body).flatMap(clipsOf).find((c) => c.source_type === "recorded_clip" && String(c.source_id) === String(id));
        if (clip) editorStore.getState().backfillClipSourceDuration(String(clip.id), seconds);
      },
    }),
    [assets, t],
  );

  // Native drags inside the editor: only the bin's cards drag.
  const onDragStart = useCallback((e: DragEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement | null;
    if (!target?.closest?.('[draggable="true"]')) e.preventDefault();
  }, []);

  const selectedMediaId = (() => {
    if (!body || !selectedClipId) return null;
    const found = findClip(body, selectedClipId);
    return found ? (found.clip.source_id ?? metaOf(found.clip).asset_id ?? null) : null;
  })();
  const selectedTrackType = body ? (tracksOf(body).find((tr) => tr.id === selectedTrackId)?.type ?? (selectedTrackId === "overlay" ? "overlay" : null)) : null;

  let area;
  if (ffmpegGate.loading) {
    area = (
      <div className="snipline-center" aria-busy="true">
        <Loader2 size={22} className="spin" aria-hidden /> {t("montage.ffmpegChecking")}
      </div>
    );
  } else if (ffmpegGate.blocked) {
    area = (
      <FfmpegGate
        title={t("snipline.ffmpegRequiredTitle")}
        subtitle={ffmpegGate.subtitle}
        message={ffmpegGate.message}
        onGoSettings={() => navigate("/settings?tab=video")}
        onRecheck={() => void checkFfmpegGate({ showLoading: false })}
        downloadControl={<FfmpegDownloadControl compact onDone={() => void checkFfmpegGate({ showLoading: false })} />}
      />
    );
  } else if (loading && projectId === null) {
    area = <div className="snipline-center">{t("snipline.project.loading")}</div>;
  } else if (projectId === null || !body) {
    area = (
      <>
        <StartPage actions={actions} onNew={() => setStartNewOpen(true)} />
        <NewProjectDialog open={startNewOpen} onClose={() => setStartNewOpen(false)} onCreate={actions.newCustom} />
      </>
    );
  } else {
    area = (
      <>
        <RecoveryDialog
          onRestored={() => {
            editorStore.getState().setPlayhead(0);
            editorStore.getState().clearSelection();
          }}
        />
        <EditorToolbar projectName={projectName} actions={actions} onOpenPresets={() => setPresetsOpen(true)} onOpenExport={() => setExportOpen(true)} onSeekMarker={preview.seekWithoutMark} />
        <PresetsDrawer open={presetsOpen} onClose={() => setPresetsOpen(false)} />
        <DockLayout
          mediaBin={
            <MediaBin
              projectId={projectId}
              selectedMediaId={selectedMediaId}
              selectedTrackType={selectedTrackType}
              usedAssetIds={usedAssetIds(body)}
              body={body}
              assets={assets}
              onAdd={media.addToTimeline}
              onReplace={media.replaceSelected}
              onUseFont={media.useFont}
              onRecordedDurationChange={media.recordedDurationChange}
            />
          }
          preview={<PreviewDock monitor={preview.monitorProps} onDropMedia={media.previewDrop} />}
          properties={<InspectorPanel tab={tab} onTabChange={setTab} assets={assets} pendingText={pendingText} onPendingTextChange={setPendingText} />}
          timeline={<TimelineView body={body} onDropMedia={media.timelineDrop} />}
        />
        <ExportSettingsDialog open={exportOpen} onClose={() => setExportOpen(false)}>
          <ExportPanel
            gate={ffmpegGate}
            exportFlow={exportFlow}
            assets={assets}
            exportableClipCount={exportableClipCount(body)}
            onStart={() => {
              setExportOpen(false);
              void exportFlow.handleExport();
            }}
          />
        </ExportSettingsDialog>
        <ExportProgressDialog
          variant="snipline"
          phase={exportFlow.exportDialog.phase}
          result={exportFlow.exportDialog.result}
          error={exportFlow.exportDialog.error}
          statusUnknown={exportFlow.exportDialog.statusUnknown}
          onClose={exportFlow.dismissExportDialog}
          onCancel={() => void exportFlow.handleCancelExport()}
        />
      </>
    );
  }
  return (
    <div className="snipline-shell" data-testid="snipline-workspace" onDragStart={onDragStart}>
      {area}
    </div>
  );
}
