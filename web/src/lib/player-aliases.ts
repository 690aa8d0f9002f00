// Player aliases: replacement display names per demo and SteamID64, their validation and
// the per-demo maps that recording and playback requests carry as `player_aliases`.
export interface AliasValue {
  enabled: boolean;
  drafts: Record<string, Record<string, string>>;
}

export interface AliasDemo {
  key: string;
  path: string;
  label: string;
  id?: number;
  teamNames?: { 2?: string; 3?: string };
  playerTeams?: Record<string, 2 | 3>;
}

export interface RosterEntry {
  name: string;
  steamid64: string;
  team_number?: number;
}

export const EMPTY_ALIASES: AliasValue = Object.freeze({ enabled: false, drafts: {} }) as AliasValue;

export const MAX_ALIAS_UNITS = 32;
export const MAX_ALIAS_BYTES = 127;

// Control characters and lone surrogates (general categories Cc and Cs).
const FORBIDDEN = /[\p{Cc}]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/u;

function utf8Length(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) {
        n += 4;
        i += 1;
      } else n += 3;
    } else n += 3;
  }
  return n;
}

// "" when the name can be used (a blank name keeps the demo's own), else a dictionary key.
export function aliasNameError(text: string): string {
  if (text.trim() === "") return "";
  if (FORBIDDEN.test(text)) return "playerAliases.controlError";
  if (text.length > MAX_ALIAS_UNITS || utf8Length(text) > MAX_ALIAS_BYTES) return "playerAliases.lengthError";
  return "";
}

export class InvalidAliasError extends Error {
  constructor() {
    super("playerAliases.invalid");
    this.name = "InvalidAliasError";
  }
}

export function aliasMaps(value: AliasValue): Record<string, Record<string, string>> {
  if (!value.enabled) return {};
  const out: Record<string, Record<string, string>> = {};
  for (const [demo, drafts] of Object.entries(value.drafts ?? {})) {
    for (const [steamid, name] of Object.entries(drafts ?? {})) {
      if (typeof name !== "string" || name.trim() === "") continue;
      if (aliasNameError(name)) throw new InvalidAliasError();
      (out[demo] ??= {})[steamid] = name;
    }
  }
  return out;
}

export function hasInvalidAliases(value: AliasValue): boolean {
  try {
    aliasMaps(value);
    return false;
  } catch {
    return true;
  }
}

export function attachAliases<T extends { demo_path?: string; demo_filename?: string; filename?: string }>(items: readonly T[], maps: Record<string, Record<string, string>>): (T & { player_aliases?: Record<string, string> })[] {
  return items.map((item) => {
    const key = item.demo_path || item.demo_filename || item.filename || "";
    const map = maps[key];
    return map && Object.keys(map).length > 0 ? { ...item, player_aliases: map } : item;
  });
}

interface JobDemo {
  path?: string;
  filename?: string;
  id?: number;
  source_ref?: { queue_item_id?: string | number | null };
}
interface MatchMeta {
  team_a_name?: unknown;
  team_b_name?: unknown;
  all_players?: unknown;
}
interface QueueItemMeta {
  id: string | number;
  matchMeta?: MatchMeta | null;
}

const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

// One entry per demo key, in first-seen order with the last entry's data; team names and
// sides from the match metadata of the queue item a demo entry names.
export function aliasDemosFromJob(demos: readonly JobDemo[], queue: readonly QueueItemMeta[]): AliasDemo[] {
  const order: string[] = [];
  const byKey = new Map<string, AliasDemo>();
  for (const d of demos) {
    const key = d.path || d.filename || "";
    if (!key) continue;
    const item = queue.find((q) => String(q.id) === String(d.source_ref?.queue_item_id));
    const meta = item?.matchMeta;
    const entry: AliasDemo = { key, path: key, label: d.filename || key };
    if (typeof d.id === "number") entry.id = d.id;
    if (meta) {
      entry.teamNames = { 2: text(meta.team_a_name), 3: text(meta.team_b_name) };
      const teams: Record<string, 2 | 3> = {};
      for (const p of Array.isArray(meta.all_players) ? (meta.all_players as { steamid64?: unknown; team_num?: unknown }[]) : []) {
        if (p && p.steamid64 && (p.team_num === 2 || p.team_num === 3)) teams[String(p.steamid64)] = p.team_num;
      }
      entry.playerTeams = teams;
    }
    if (!byKey.has(key)) order.push(key);
    byKey.set(key, entry);
  }
  return order.map((k) => byKey.get(k)!);
}

export type SideGroup = 2 | 3 | 0;

export function groupRoster(roster: readonly RosterEntry[], demo: AliasDemo, useDemoSides: boolean): { side: SideGroup; players: RosterEntry[] }[] {
  const sideOf = (p: RosterEntry): SideGroup => {
    const s = useDemoSides ? demo.playerTeams?.[p.steamid64] ?? p.team_number : p.team_number;
    return s === 2 || s === 3 ? s : 0;
  };
  return ([2, 3, 0] as SideGroup[]).map((side) => ({ side, players: roster.filter((p) => sideOf(p) === side) })).filter((g) => g.players.length > 0);
}
