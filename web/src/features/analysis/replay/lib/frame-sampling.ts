// Sampling and interpolation of replay frames, playback speeds and strides.
export interface SampledPlayer {
  steamid64?: string | null;
  name?: string;
  x: number;
  y: number;
  z: number;
  yaw: number;
  weapon?: string;
  inventory?: string[];
}

// A frame of any player type: the replay's own frames and the plain ones of tests and heat maps.
export interface SampledFrame<P extends SampledPlayer = SampledPlayer> {
  tick: number;
  time_sec: number;
  players: P[];
  shots?: unknown;
}

export const SPEEDS = [0.5, 1, 2, 4] as const;

export function strideForSpeed(speed: number): number {
  return speed >= 4 ? 4 : speed >= 2 ? 2 : 1;
}

export function displayRate(fps: number, stride: number): number {
  return stride === 1 ? Math.min(64, 2 * fps) : Math.max(1, Math.round(fps / stride));
}

// The last index whose tick (or time) is at or below the target; 0 when none.
export function frameIndexAt(frames: readonly SampledFrame[], target: number, by: "tick" | "time"): number {
  let lo = 0;
  let hi = frames.length - 1;
  let found = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    let probe = mid;
    let value = by === "tick" ? frames[probe].tick : frames[probe].time_sec;
    // pass over entries without a usable value
    while (!Number.isFinite(value) && probe > lo) {
      probe -= 1;
      value = by === "tick" ? frames[probe].tick : frames[probe].time_sec;
    }
    if (!Number.isFinite(value)) {
      lo = mid + 1;
      continue;
    }
    if (value <= target) {
      found = probe;
      lo = mid + 1;
    } else hi = probe - 1;
  }
  return found;
}

export function timeAtPosition(frames: readonly SampledFrame[], position: number): number {
  if (!frames.length) return 0;
  const a = Math.min(frames.length - 1, Math.max(0, Math.floor(position)));
  const b = Math.min(frames.length - 1, a + 1);
  const f = position - Math.floor(position);
  return frames[a].time_sec + (frames[b].time_sec - frames[a].time_sec) * (b === a ? 0 : f);
}

export function positionAtTime(frames: readonly SampledFrame[], seconds: number): number {
  if (!frames.length || !Number.isFinite(seconds) || seconds <= frames[0].time_sec) return 0;
  const i = frames.findIndex((fr) => fr.time_sec >= seconds);
  if (i === -1) return frames.length - 1;
  const gap = Math.max(0.0001, frames[i].time_sec - frames[i - 1].time_sec);
  return i - 1 + Math.min(1, Math.max(0, (seconds - frames[i - 1].time_sec) / gap));
}

const playerKey = (p: SampledPlayer) => String(p.steamid64 || p.name || "").toLowerCase();

const mixYaw = (a: number, b: number, f: number) => {
  const v = a + ((((b - a + 540) % 360) + 360) % 360 - 180) * f;
  return ((v % 360) + 360) % 360;
};

function mixPlayer<P extends SampledPlayer>(a: P, b: P | undefined, f: number): P {
  if (!b) return a;
  const lin = (x: unknown, y: unknown) => (typeof x === "number" && typeof y === "number" && Number.isFinite(x) && Number.isFinite(y) ? x + (y - x) * f : x);
  const late = f >= 0.5;
  const weapon = late ? b.weapon || a.weapon : a.weapon || b.weapon;
  const inventory = late ? (b.inventory?.length ? b.inventory : a.inventory) : a.inventory?.length ? a.inventory : b.inventory;
  return {
    ...a,
    x: lin(a.x, b.x) as number,
    y: lin(a.y, b.y) as number,
    z: lin(a.z, b.z) as number,
    yaw: typeof a.yaw === "number" && typeof b.yaw === "number" && Number.isFinite(a.yaw) && Number.isFinite(b.yaw) ? mixYaw(a.yaw, b.yaw, f) : a.yaw,
    weapon,
    inventory,
  };
}

export function mixFrames<P extends SampledPlayer>(a: SampledFrame<P>, b: SampledFrame<P>, f: number): SampledFrame<P> {
  if (f <= 0 || a === b) return a;
  const pa = a.players;
  const pb = b.players;
  const samePairs = pa.length === pb.length && pa.every((p, i) => playerKey(p) === playerKey(pb[i]));
  const byKey = samePairs ? null : new Map(pb.map((p) => [playerKey(p), p]));
  return {
    tick: a.tick + (b.tick - a.tick) * f,
    time_sec: a.time_sec + (b.time_sec - a.time_sec) * f,
    players: pa.map((p, i) => mixPlayer(p, samePairs ? pb[i] : byKey!.get(playerKey(p)), f)),
    shots: a.shots,
  };
}

export function interpolatedFrameAt<P extends SampledPlayer>(frames: readonly SampledFrame<P>[], position: number): SampledFrame<P> | null {
  if (!frames.length) return null;
  const a = Math.min(frames.length - 1, Math.max(0, Math.floor(position)));
  const b = Math.min(frames.length - 1, a + 1);
  const f = position - Math.floor(position);
  return f === 0 || a === b ? frames[a] : mixFrames(frames[a], frames[b], f);
}

// The frame at a time: snapped down to the stride and mixed with the frame one stride later.
export function interpolatedFrameAtTime<P extends SampledPlayer>(frames: readonly SampledFrame<P>[], seconds: number, stride = 1): SampledFrame<P> | null {
  if (!frames.length) return null;
  let i = frameIndexAt(frames, seconds, "time");
  i -= i % stride;
  const j = Math.min(frames.length - 1, i + stride);
  if (i === j) return frames[i];
  const a = frames[i];
  const b = frames[j];
  const span = b.time_sec - a.time_sec;
  const f = span > 0 ? Math.min(1, Math.max(0, (seconds - a.time_sec) / span)) : 0;
  return mixFrames(a, b, f);
}
