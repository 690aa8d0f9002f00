// Navigation and markers of the editor store: edit points, markers (add, edit, delete, jump) and
// the export range.
import { randomId } from "../lib/body-utils";
import { numberOr } from "../../../lib/numbers";
import { DEFAULT_MARKER_COLOR } from "../lib/project-contract";
import { editPoints } from "../lib/selection-rules";
import type { Marker } from "../lib/project-body";
import { type EditorContext } from "./editor-store-context";

export interface MarkerActions {
  jumpToPreviousEditPoint(): boolean;
  jumpToNextEditPoint(): boolean;
  addMarkerAtPlayhead(): string | null;
  updateMarker(id: string, patch: { label?: unknown; color?: unknown; time_sec?: unknown }): boolean;
  deleteMarker(id: string): boolean;
  deleteMarkerNearPlayhead(): boolean;
  jumpToPreviousMarker(): boolean;
  jumpToNextMarker(): boolean;
  setExportRange(range: { range_mode?: string; range_start_sec?: number; range_end_sec?: number | null }, options?: { recordHistory?: boolean }): boolean;
}

export function createMarkerActions(ctx: EditorContext): MarkerActions {
  const { get, set } = ctx;
  const currentBody = ctx.body;
  const mutateProject = ctx.mutate;
  const seekTo = (t: number) => set({ playheadSec: Math.max(0, t), isPlaying: false });
  const HEX6 = /^#[0-9a-f]{6}$/i;
  const markerTimes = () => (Array.isArray(currentBody()?.markers) ? currentBody()!.markers : []).map((m) => numberOr(m.time_sec, 0)).sort((a, b) => a - b);


  return {
    jumpToPreviousEditPoint() {
      const p = get().playheadSec;
      const prev = editPoints(currentBody()).filter((t) => t < p - 0.001).pop();
      if (prev === undefined) return false;
      seekTo(prev);
      return true;
    },
    jumpToNextEditPoint() {
      const p = get().playheadSec;
      const next = editPoints(currentBody()).find((t) => t > p + 0.001);
      if (next === undefined) return false;
      seekTo(next);
      return true;
    },
    addMarkerAtPlayhead() {
      const id = `mk-${randomId(12)}`;
      const done = mutateProject((draft) => {
        const markers = Array.isArray(draft.markers) ? draft.markers : [];
        markers.push({ id, time_sec: Math.max(0, get().playheadSec), label: "", color: DEFAULT_MARKER_COLOR });
        draft.markers = markers.sort((a, b) => numberOr(a.time_sec, 0) - numberOr(b.time_sec, 0));
        return draft;
      });
      return done ? id : null;
    },
    updateMarker(id, patch) {
      const body = currentBody();
      const marker = (Array.isArray(body?.markers) ? body!.markers : []).find((m) => m.id === id);
      if (!marker) return false;
      const label = patch.label !== undefined ? String(patch.label ?? "").slice(0, 80) : marker.label;
      const color = patch.color !== undefined ? (typeof patch.color === "string" && HEX6.test(patch.color) ? patch.color : DEFAULT_MARKER_COLOR) : marker.color;
      const time = patch.time_sec !== undefined ? Math.max(0, numberOr(patch.time_sec, 0)) : numberOr(marker.time_sec, 0);
      if (label === marker.label && color === marker.color && Math.abs(time - numberOr(marker.time_sec, 0)) <= 1e-4) return false;
      return (
        mutateProject((draft) => {
          draft.markers = draft.markers
            .map((m) => (m.id === id ? { ...m, label, color, time_sec: time } : m))
            .sort((a, b) => numberOr(a.time_sec, 0) - numberOr(b.time_sec, 0));
          return draft;
        }) !== null
      );
    },
    deleteMarker(id) {
      const body = currentBody();
      if (!(Array.isArray(body?.markers) && body!.markers.some((m) => m.id === id))) return false;
      return mutateProject((draft) => ({ ...draft, markers: draft.markers.filter((m) => m.id !== id) })) !== null;
    },
    deleteMarkerNearPlayhead() {
      const body = currentBody();
      const p = get().playheadSec;
      let best: Marker | null = null;
      let bestD = Infinity;
      for (const m of Array.isArray(body?.markers) ? body!.markers : []) {
        const d = Math.abs(numberOr(m.time_sec, 0) - p);
        if (d <= 0.15 && d <= bestD) {
          best = m;
          bestD = d;
        }
      }
      return best ? get().deleteMarker(best.id) : false;
    },
    jumpToPreviousMarker() {
      const p = get().playheadSec;
      const prev = markerTimes().filter((t: number) => t < p - 0.001).pop();
      if (prev === undefined) return false;
      seekTo(prev);
      return true;
    },
    jumpToNextMarker() {
      const p = get().playheadSec;
      const next = markerTimes().find((t: number) => t > p + 0.001);
      if (next === undefined) return false;
      seekTo(next);
      return true;
    },
    setExportRange(range, { recordHistory = true } = {}) {
      const body = currentBody();
      if (!body) return false;
      const out = body.output;
      const next = { range_mode: range.range_mode ?? out.range_mode, range_start_sec: range.range_start_sec ?? out.range_start_sec, range_end_sec: range.range_end_sec !== undefined ? range.range_end_sec : out.range_end_sec };
      if (next.range_mode === out.range_mode && next.range_start_sec === out.range_start_sec && next.range_end_sec === out.range_end_sec) return false;
      return mutateProject((draft) => ({ ...draft, output: { ...draft.output, ...next } }), { recordHistory }) !== null;
    },
  };

}
