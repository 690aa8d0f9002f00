// Display-name aliases for the players of a demo copy the game shows: name checks and the
// per-demo alias maps that recording and playback requests carry.
export interface AliasValue {
  enabled: boolean;
  drafts: Record<string, Record<string, string>>;
}

export interface AliasDemo {
  key: string;
  path: string;
  label: string;
  id?: number | string | null;
  teamNames?: Record<number, string>;
  playerTeams?: Record<string, number>;
}

export const EMPTY_ALIASES: AliasValue = Object.freeze({ enabled: false, drafts: {} }) as AliasValue;

const CONTROL_OR_SURROGATE = /[\p{Cc}\p{Cs}]/u;

export function aliasNameError(text: string): string {
  if (text.trim() === "") return "";
  if (CONTROL_OR_SURROGATE.test(text)) return "playerAliases.controlError";
  if (text.length > 32 || new TextEncoder().encode(text).length > 127) return "playerAliases.lengthError";
  return "";
}

export function aliasMaps(value: AliasValue | null | undefined): Record<string, Record<string, string>> {
  const out: Record<string, Record<string, string>> = {};
  if (!value?.enabled) return out;
  for (const [demo, names] of Object.entries(value.drafts ?? {})) {
    const map: Record<string, string> = {};
    for (const [sid, name] of Object.entries(names ?? {})) {
      if (typeof name !== "string" || name.trim() === "") continue;
      if (aliasNameError(name)) throw new Error("playerAliases.invalid");
      map[sid] = name;
    }
    if (Object.keys(map).length) out[demo] = map;
  }
  return out;
}

export function aliasesInvalid(value: AliasValue | null | undefined): boolean {
  try {
    aliasMaps(value);
    return false;
  } catch {
    return true;
  }
}

// One entry per demo key: the last entry's data at the first entry's position.
export function collapseAliasDemos(entries: AliasDemo[]): AliasDemo[] {
  const order: string[] = [];
  const byKey = new Map<string, AliasDemo>();
  for (const e of entries) {
    if (!byKey.has(e.key)) order.push(e.key);
    byKey.set(e.key, e);
  }
  return order.map((k) => byKey.get(k)!);
}
