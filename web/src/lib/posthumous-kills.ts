// Kills made after the attacker's own death: such a clip can be recorded only from the
// victims' point of view, and only when the user chose that for it.
export type PosthumousMode = "victim" | "skip";
export type Clip = Record<string, unknown>;

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

export function posthumousChoiceKey(clip: Clip): string {
  for (const v of [clip.posthumous_choice_key, clip.client_clip_uid, clip.id, clip.clip_id]) {
    if (text(v) !== "") return text(v);
  }
  return "";
}

export function posthumousKillList(clip: Clip): Record<string, unknown>[] {
  return Array.isArray(clip.posthumous_kills) ? (clip.posthumous_kills as Record<string, unknown>[]) : [];
}

export function isFullyPosthumous(clip: Clip | null | undefined): boolean {
  if (!clip) return false;
  const kind = clip.record_type ?? clip.type;
  if (kind === "kill" && clip.posthumous === true) return true;
  const kills = posthumousKillList(clip);
  const ticks = Array.isArray(clip.kill_ticks) ? clip.kill_ticks : [];
  if (!kills.length || !ticks.length) return false;
  const posthumousTicks = new Set(kills.map((k) => Number(k?.tick)));
  return ticks.every((t) => posthumousTicks.has(Number(t)));
}

export function posthumousMode(clip: Clip, choices: Record<string, string>): PosthumousMode {
  return choices[posthumousChoiceKey(clip)] === "victim" ? "victim" : "skip";
}

export function isQueueableForPosthumous(clip: Clip, choices: Record<string, string>): boolean {
  return !isFullyPosthumous(clip) || posthumousMode(clip, choices) === "victim";
}

export function withPosthumousMode(clip: Clip, choices: Record<string, string>): Clip {
  return { ...clip, posthumous_mode: posthumousMode(clip, choices) };
}

export function hasPosthumousKills(clip: Clip): boolean {
  return posthumousKillList(clip).length > 0 || clip.posthumous === true;
}
