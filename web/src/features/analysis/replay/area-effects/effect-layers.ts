// Which smoke and fire samples are in force at a tick, as layers for the renderer.
import type { EffectCapabilities, EffectTrack } from "../../../../lib/api/replay";
import type { EffectLayer } from "./area-effects-renderer";
import { isFiniteNumber } from "../../../../lib/numbers";

export type { EffectTrack } from "../../../../lib/api/replay";

export function activeSampleIndex(track: EffectTrack, tick: number, hideTick = 0): number {
  const samples = Array.isArray(track.samples) ? track.samples : [];
  if (!samples.length || !isFiniteNumber(tick)) return -1;
  if (isFiniteNumber(track.start_tick) && tick < track.start_tick) return -1;
  if (isFiniteNumber(track.end_tick) && tick > track.end_tick) return -1;
  if (hideTick > 0 && tick > hideTick) return -1;
  let lo = 0;
  let hi = samples.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (samples[mid].tick <= tick) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

export const defaultCellSize = (type: string | undefined) => (type === "inferno" ? 36 : 20);

export function buildEffectLayers(tracks: EffectTrack[], tick: number, hideTick: number, capabilities: EffectCapabilities | null, enabled = true): EffectLayer[] {
  if (!enabled || !tracks?.length) return [];
  const layers: EffectLayer[] = [];
  for (const track of tracks) {
    if (track.type !== "smoke" && track.type !== "inferno") continue;
    if (track.type === "smoke" && capabilities?.smoke_voxels === false) continue;
    if (track.type === "inferno" && capabilities?.inferno_cells === false) continue;
    const i = activeSampleIndex(track, tick, hideTick);
    if (i < 0) continue;
    const samples = track.samples!;
    const active = samples[i];
    if (!Array.isArray(active.cells) || !active.cells.length) continue;
    layers.push({
      id: track.id || `${track.type}:${String(track.entity_id)}`,
      type: track.type,
      side: String(track.side ?? "").toUpperCase(),
      cellSize: Number(active.cell_size) || Number(track.cell_size) || defaultCellSize(track.type),
      activeSample: active,
      nextSample: track.type === "smoke" ? (samples[i + 1] ?? null) : null,
      detonation: track.stable_origin ?? active.detonation_pos ?? active.detonation ?? null,
    });
  }
  return layers;
}

export function layerSignature(layers: EffectLayer[]): string {
  return layers.map((l) => `${l.id}:${l.type}:${l.activeSample.tick}/${l.activeSample.cells.length}:${l.nextSample?.tick ?? ""}/${l.nextSample?.cells?.length ?? ""}`).join("|");
}
