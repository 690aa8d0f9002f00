// Display rules of library items: status badge, tags, client-side filters, sizes.
import { errorCodeKeys } from "../../../lib/error-codes";
import type { AdvancedFilters, LibraryItem } from "../types";

export type BadgeKind = "error" | "parsing" | "pending" | "loaded" | "done" | "meta_missing" | "unknown";

export interface StatusBadge {
  kind: BadgeKind;
  labelKey: string;
  labelParams?: Record<string, unknown>;
  tooltipKey?: string;
  tooltipParams?: Record<string, unknown>;
}

// Why a file of the library is no demo the parser can read (the backend's reason keys).
export const UNREADABLE_REASONS = ["not_a_demo", "empty_file", "damaged_header", "damaged_data"] as const;
export type UnreadableReason = (typeof UNREADABLE_REASONS)[number];

// A card whose file could not be read offers no analysis and says why instead.
export function unreadableReason(item: LibraryItem): UnreadableReason | null {
  if (String(item.status ?? "").toLowerCase() !== "error" || item.error_msg !== "DEMO_INSPECTION_FAILED") return null;
  const reason = item.error_params?.reason;
  return (UNREADABLE_REASONS as readonly unknown[]).includes(reason) ? (reason as UnreadableReason) : null;
}

const STATUS_FILTER_LABELS: Record<string, string> = {
  loaded: "status.loaded",
  parsing: "status.parsing",
  done: "status.done",
  error: "status.error",
};

function twoDigits(n: number): string {
  return String(n).padStart(2, "0");
}

export function statusBadge(item: LibraryItem): StatusBadge {
  const status = String(item.status ?? "").toLowerCase();
  switch (status) {
    case "error":
      return {
        kind: "error",
        labelKey: "status.error",
        tooltipKey: (item.error_msg && errorCodeKeys[item.error_msg]) || "api.err.demoAnalysisFailed",
        // The error's own parameters; the card's path and name fill the rest ("{path}").
        tooltipParams: { path: item.path ?? "", name: item.filename ?? "", ...(item.error_params ?? {}) },
      };
    case "parsing":
    case "running":
    case "processing":
      return { kind: "parsing", labelKey: "status.parsing" };
    case "pending":
      return { kind: "pending", labelKey: "status.pending" };
    case "loaded":
      return { kind: "loaded", labelKey: "status.loaded" };
    case "done":
    case "parsed": {
      const hasMeta =
        Boolean(item.map_name) ||
        typeof item.total_rounds === "number" ||
        (item.result !== null && typeof item.result === "object") ||
        item.has_result === true;
      if (!hasMeta) return { kind: "meta_missing", labelKey: "status.metaMissing" };
      const parsed = item.parsed_at ? new Date(item.parsed_at) : null;
      const date =
        parsed && !Number.isNaN(parsed.getTime()) ? `${twoDigits(parsed.getMonth() + 1)}-${twoDigits(parsed.getDate())}` : "?";
      return { kind: "done", labelKey: "status.parsedOn", labelParams: { date } };
    }
    default:
      return { kind: "unknown", labelKey: STATUS_FILTER_LABELS[status] ?? "status.error" };
  }
}

export type ItemTag = { kind: "text"; text: string } | { kind: "count"; key: string; params: Record<string, unknown> };

export function clipCount(item: LibraryItem): number {
  const clips = item.result?.clips;
  if (Array.isArray(clips)) return clips.length;
  return Number(item.clip_count) || 0;
}

export function itemTags(item: LibraryItem): ItemTag[] {
  const tags: ItemTag[] = [];
  const clips = clipCount(item);
  if (clips > 0) tags.push({ kind: "count", key: "status.clipsTag", params: { n: clips } });
  const meta = item.result?.match_meta as { target_player?: unknown } | undefined;
  const target = item.result?.auto_target_player || (typeof meta?.target_player === "string" ? meta.target_player : "") || item.primary_target;
  if (target) tags.push({ kind: "text", text: target });
  if (tags.length < 3 && item.map_name) tags.push({ kind: "text", text: item.map_name });
  return tags.slice(0, 4);
}

function localDayStart(date: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime() : null;
}

function numberOrNull(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

function itemRounds(item: LibraryItem): number | null {
  if (typeof item.total_rounds === "number") return item.total_rounds;
  const r = item.result?.total_rounds ?? (item.result?.match_meta as { total_rounds?: unknown } | undefined)?.total_rounds;
  return typeof r === "number" ? r : null;
}

function itemDate(item: LibraryItem): number | null {
  const resultDate = item.result?.match_date ?? (item.result?.match_meta as { match_date?: unknown } | undefined)?.match_date;
  const candidate = item.match_date || (typeof resultDate === "string" ? resultDate : "") || item.parsed_at || item.added_at;
  if (!candidate) return null;
  const t = new Date(candidate).getTime();
  return Number.isNaN(t) ? null : t;
}

function playerIds(item: LibraryItem): string[] {
  return (item.players ?? []).flatMap((p) =>
    [p.steamid64, p.steam_id64, p.steam_id, p.account_id].filter((v) => v !== undefined && v !== null).map((v) => String(v).toLowerCase()),
  );
}

function inRange(value: number | null, min: number | null, max: number | null): boolean {
  if (min === null && max === null) return true;
  if (value === null) return false;
  return (min === null || value >= min) && (max === null || value <= max);
}

export function applyClientFilters(items: LibraryItem[], f: AdvancedFilters, query: string, tagText: (t: ItemTag) => string): LibraryItem[] {
  const roundsMin = numberOrNull(f.roundsMin);
  const roundsMax = numberOrNull(f.roundsMax);
  const durMin = numberOrNull(f.durationMin);
  const durMax = numberOrNull(f.durationMax);
  const from = localDayStart(f.dateFrom);
  const toStart = localDayStart(f.dateTo);
  const to = toStart === null ? null : toStart + 86_400_000 - 1;
  const steam = f.steamQuery.trim().toLowerCase();
  const q = query.trim().toLowerCase();
  return items.filter((item) => {
    if (!inRange(itemRounds(item), roundsMin, roundsMax)) return false;
    if (!inRange(typeof item.duration_mins === "number" ? item.duration_mins : null, durMin, durMax)) return false;
    if (!inRange(itemDate(item), from, to)) return false;
    if (steam && !playerIds(item).some((id) => id.includes(steam))) return false;
    if (!q) return true;
    const fields = [item.filename, item.display_name, item.path].filter(Boolean).map((s) => String(s).toLowerCase());
    if (fields.some((s) => s.includes(q))) return true;
    return itemTags(item).some((tag) =>
      tag.kind === "text" ? tag.text.toLowerCase().includes(q) : Object.values(tag.params).some((v) => String(v).toLowerCase().includes(q)) || tagText(tag).toLowerCase().includes(q),
    );
  });
}

// Folder paths compared without trailing separators and letter case.
export function normalizeWatchPath(path: string): string {
  return path.trim().replace(/[\\/]+$/, "").toLowerCase();
}

export function expectedPlayers(text: string): string[] {
  return text
    .split(/[\n,]/)
    .map((s) => s.trim())
    .filter(Boolean);
}

export function isExpectedPlayer(name: string, expected: string[]): boolean {
  const lower = name.toLowerCase();
  return expected.some((e) => {
    const el = e.toLowerCase();
    return lower === el || lower.includes(el);
  });
}

export function mapPictureName(item: LibraryItem): string {
  const meta = item.result?.match_meta as { map_name?: unknown } | undefined;
  const name = (typeof meta?.map_name === "string" && meta.map_name) || item.map_name;
  return name || "unknown";
}

// The map pictures the interface ships (public/images/maps); any other map shows the unknown
// map's thumbnail without asking for a picture that does not exist.
export const MAP_PICTURES = new Set(["de_ancient", "de_anubis", "de_cache", "de_dust2", "de_inferno", "de_mirage", "de_nuke", "de_overpass", "de_train", "de_vertigo"]);
export const UNKNOWN_MAP_PICTURE = "/images/maps/thumbnail_unknown.webp";

export function mapPictureUrl(map: string): string {
  const name = map.trim().toLowerCase();
  return MAP_PICTURES.has(name) ? `/images/maps/${name}.webp` : UNKNOWN_MAP_PICTURE;
}

export function shortMapName(map: string): string {
  return map.replace(/^(de_|cs_)/, "");
}

export type Side = "t" | "ct" | null;
export function playerSide(p: { team_number?: unknown; team?: unknown }): Side {
  const v = p.team_number ?? p.team;
  if (v === 2 || v === "2" || v === "TERRORIST") return "t";
  if (v === 3 || v === "3" || v === "CT") return "ct";
  return null;
}

export function multiKillCounts(item: LibraryItem): { four: number; five: number } {
  const clips = item.result?.clips;
  if (Array.isArray(clips) && clips.length > 0) {
    let four = 0;
    let five = 0;
    for (const clip of clips) {
      if (clip.category !== undefined && clip.category !== "highlight") continue;
      const kills = Number(clip.kill_count ?? clip.kills);
      if (kills === 4) four += 1;
      else if (kills >= 5) five += 1;
    }
    return { four, five };
  }
  return { four: Number(item.four_k_count) || 0, five: Number(item.five_k_count) || 0 };
}
