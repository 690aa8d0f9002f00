// The editor's window-wide keyboard shortcuts, installed while a project is open in the editor
// (not on its start page or the FFmpeg screens, whose buttons take Enter and Space).
import { useEffect, useRef } from "react";
import { findClip, findOverlay } from "../lib/body-utils";
import { editExportRange } from "../lib/export-rules";
import { keyBelongsToTarget, matchShortcut, type ShortcutCommand, frameSeconds } from "../lib/shortcuts";
import { timelineLength } from "../lib/timeline-layout";
import { editorProjectStore } from "../stores/use-editor-project-store";
import { editorStore } from "../stores/use-editor-store";

export interface ShortcutHooks {
  togglePlay: () => void;
}

// The clip whose volume keyframes the keys edit: the selection, or a selected video clip's linked audio clip.
export function audioTarget(selectedId: string | null): { clipId: string; trackId: string } | null {
  const body = editorProjectStore.getState().body;
  if (!body || !selectedId) return null;
  const found = findClip(body, selectedId);
  if (!found) return null;
  if (found.track.type === "video") {
    const linkedId = found.clip.meta?.linked_audio_clip_id;
    const linked = linkedId ? findClip(body, linkedId) : null;
    if (linked && linked.track.type === "audio") return { clipId: String(linked.clip.id), trackId: String(linked.track.id) };
  }
  return { clipId: String(found.clip.id), trackId: String(found.track.id) };
}

export function runShortcut(command: ShortcutCommand, hooks: ShortcutHooks): boolean {
  const s = editorStore.getState();
  const project = editorProjectStore.getState();
  const body = project.body;
  const length = timelineLength(body);
  const seek = (t: number) => s.seekPlayhead(Math.min(length, Math.max(0, t)));
  const p = s.playheadSec;
  switch (command.id) {
    case "undo":
      s.undo();
      return true;
    case "redo":
      s.redo();
      return true;
    case "save":
      void project.saveProject();
      return true;
    case "selectAll":
      return s.selectAllTimelineItems();
    case "selectFromPlayhead":
      return s.selectTimelineItemsFromPlayhead(command.side);
    case "copy":
      return s.copySelected();
    case "insertPaste":
      return s.insertPasteClipboard();
    case "paste":
      return s.pasteClipboard();
    case "duplicate":
      s.duplicateSelected();
      return true;
    case "compactGaps":
      return s.compactSelectedTrackGaps();
    case "zoom":
      s.setTimelineZoom(s.timelineZoom * command.factor);
      return true;
    case "zoomReset":
      s.setTimelineZoom(1);
      return true;
    case "rippleDelete":
      s.rippleDeleteSelected();
      return true;
    case "delete":
      s.deleteSelected();
      return true;
    case "clearSelection":
      s.clearSelection();
      return true;
    case "split":
      s.splitAtPlayhead();
      return true;
    case "splitAll":
      s.splitAllAtPlayhead();
      return true;
    case "trimStart":
      s.trimSelectedStartToPlayhead();
      return true;
    case "trimEnd":
      s.trimSelectedEndToPlayhead();
      return true;
    case "focus":
      s.requestTimelineFocus();
      return true;
    case "toggleSnap":
      s.toggleSnap();
      return true;
    case "addMarker":
      s.addMarkerAtPlayhead();
      return true;
    case "deleteMarker":
      s.deleteMarkerNearPlayhead();
      return true;
    case "previousMarker":
      s.jumpToPreviousMarker();
      return true;
    case "nextMarker":
      s.jumpToNextMarker();
      return true;
    case "previousEditPoint":
      s.jumpToPreviousEditPoint();
      return true;
    case "nextEditPoint":
      s.jumpToNextEditPoint();
      return true;
    case "transformKeyframe": {
      const id = s.selectedClipId;
      if (!body || !id) return false;
      if (findOverlay(body, id)) return command.remove ? s.removeOverlayKeyframe(id, p) : s.upsertOverlayKeyframe(id, p);
      const found = findClip(body, id);
      if (!found || found.track.type !== "video") return false;
      return command.remove ? s.removeClipKeyframe(id, found.track.id, p) : s.upsertClipKeyframe(id, found.track.id, p);
    }
    case "volumeKeyframe": {
      const target = audioTarget(s.selectedClipId);
      if (!target) return false;
      return command.remove ? s.removeClipAudioKeyframe(target.clipId, target.trackId, p) : s.upsertClipAudioKeyframe(target.clipId, target.trackId, p);
    }
    case "playPause":
      hooks.togglePlay();
      return true;
    case "seekStart":
      seek(0);
      return true;
    case "seekEnd":
      seek(length);
      return true;
    case "rangeEdge":
      project.patchOutput(editExportRange(body?.output ?? {}, length, p, command.edge));
      return true;
    case "seekBy":
      seek(p + command.seconds);
      return true;
    case "seekFrames":
      seek(p + command.frames * frameSeconds(body?.output?.fps));
      return true;
    case "slip":
      s.slipSelectedFrame(command.direction, command.large);
      return true;
    case "nudge":
      s.nudgeSelectedFrame(command.direction, command.large);
      return true;
  }
}

export function useEditorShortcuts(hooks: ShortcutHooks, enabled: boolean) {
  const latest = useRef(hooks);
  latest.current = hooks;
  useEffect(() => {
    if (!enabled) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || keyBelongsToTarget(e.target, e.key)) return;
      const shortcut = matchShortcut(e);
      if (!shortcut) return;
      const handled = runShortcut(shortcut.command, latest.current);
      if (shortcut.prevent === "always" || handled) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled]);
}

