// Fills "{name}" placeholders and "{name, plural, one=A, other=B}" choices.
export type Language = "zh" | "en";
export type TranslateParams = Record<string, unknown>;

const pluralRules = new Map<Language, Intl.PluralRules>();

function rulesFor(lang: Language): Intl.PluralRules {
  let rules = pluralRules.get(lang);
  if (!rules) {
    rules = new Intl.PluralRules(lang === "zh" ? "zh-CN" : "en");
    pluralRules.set(lang, rules);
  }
  return rules;
}

const PLURAL = /\{(\w+),\s*plural,\s*one=([^{}]*?),\s*other=([^{}]*?)\}/g;
const PLACEHOLDER = /\{(\w+)\}/g;

export function interpolate(lang: Language, text: string, params?: TranslateParams): string {
  if (!params) return text;
  const has = (name: string) => Object.prototype.hasOwnProperty.call(params, name);
  const withPlurals = text.replace(PLURAL, (whole, name: string, one: string, other: string) => {
    if (!has(name)) return whole;
    const category = rulesFor(lang).select(Number(params[name]));
    return (category === "one" ? one : other).trim();
  });
  return withPlurals.replace(PLACEHOLDER, (whole, name: string) => (has(name) ? String(params[name]) : whole));
}
