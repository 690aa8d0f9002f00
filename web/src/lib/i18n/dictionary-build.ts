// Merges a language's dictionary groups into one frozen flat map and refuses
// malformed groups, duplicate keys and non-text values.
export type Dictionary = Readonly<Record<string, string>>;
export type DictionaryGroups = Record<string, unknown>;

export function buildDictionary(lang: string, groups: DictionaryGroups): Dictionary {
  const merged: Record<string, string> = {};
  const owner: Record<string, string> = {};
  for (const [group, content] of Object.entries(groups)) {
    if (content === null || typeof content !== "object" || Array.isArray(content)) {
      throw new Error(`[i18n] ${lang}/${group} must export an object`);
    }
    for (const [key, value] of Object.entries(content as Record<string, unknown>)) {
      if (Object.prototype.hasOwnProperty.call(owner, key)) {
        throw new Error(`[i18n] duplicate key ${key} in ${lang}/${owner[key]} and ${lang}/${group}`);
      }
      if (typeof value !== "string") {
        throw new Error(`[i18n] ${lang}/${group}:${key} must be a string`);
      }
      owner[key] = group;
      merged[key] = value;
    }
  }
  return Object.freeze(merged);
}
