// The statistics a radar card shows for a candidate player.
import { numberOrNull } from "../../../lib/numbers";
const r2 = (v: number) => Math.round(v * 100) / 100;
const percent = (v: number | null) => (v === null ? null : v > 1 ? v : v * 100);

export interface RadarStats {
  kpr: number | null;
  dpr: number | null;
  survival: number | null;
  adr: number | null;
  kast: number | null;
  multiKill: number;
  rating: number | null;
  rounds: number;
}

export function radarStats(stats: Record<string, unknown> | null | undefined, rating: unknown = null): RadarStats {
  const s = stats ?? {};
  const kills = numberOrNull(s.kills);
  const deaths = numberOrNull(s.deaths);
  let kpr = numberOrNull(s.kpr);
  const roundsRaw = numberOrNull(s.rounds) ?? numberOrNull(s.total_rounds) ?? (kills !== null && kpr ? kills / kpr : null);
  const rounds = Math.max(1, Math.round(roundsRaw ?? 1));
  if (kpr === null && kills !== null) kpr = kills / rounds;
  let dpr = numberOrNull(s.dpr);
  if (dpr === null && deaths !== null) dpr = deaths / rounds;
  const survival = percent(numberOrNull(s.survival_rate));
  const kast = percent(numberOrNull(s.kast));
  const adr = numberOrNull(s.adr);
  const multiKill = ["two_kill_rounds", "three_kill_rounds", "four_kill_rounds", "five_kill_rounds"].reduce((sum, k) => sum + (numberOrNull(s[k]) ?? 0), 0);
  const rated = numberOrNull(rating);
  return {
    kpr: kpr === null ? null : r2(kpr),
    dpr: dpr === null ? null : r2(dpr),
    survival: survival === null ? null : r2(survival),
    adr: adr === null ? null : Math.round(adr * 10) / 10,
    kast: kast === null ? null : r2(kast),
    multiKill: Math.round(multiKill),
    rating: rated === null ? null : r2(rated),
    rounds,
  };
}

// Saved portraits and avatars: absolute web addresses stay; "/api/…" joins the backend origin;
// anything else is a file served by the radar image path.
export function radarImageUrl(value: unknown, origin: string): string {
  const v = String(value ?? "").trim();
  if (!v) return "";
  if (/^https?:\/\//i.test(v)) return v;
  if (v.startsWith("/api/")) return `${origin}${v}`;
  return `${origin}/api/cs-data-radar/images/${encodeURIComponent(v.split(/[\\/]/).pop()!)}`;
}

export function avatarUrl(path: unknown, origin: string): string {
  const name = String(path ?? "").split(/[\\/]/).pop() ?? "";
  return name ? `${origin}/api/montage/avatars/${encodeURIComponent(name)}` : "";
}
