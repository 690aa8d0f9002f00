// Dictionary lookup: the language's text, else the Chinese text, else the key itself.
import { zhDictionary, enDictionary } from "./dictionaries";
import { interpolate, type Language, type TranslateParams } from "./interpolate";

export type { Language, TranslateParams };
export type TranslateFn = (key: string, params?: TranslateParams) => string;

export function translate(language: string, key: string, params?: TranslateParams): string {
  const lang: Language = language === "en" ? "en" : "zh";
  const map = lang === "en" ? enDictionary : zhDictionary;
  const own = Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
  const text = own ?? (Object.prototype.hasOwnProperty.call(zhDictionary, key) ? zhDictionary[key] : undefined);
  if (text === undefined) return key;
  return interpolate(lang, text, params);
}

export function hasKey(language: Language, key: string): boolean {
  const map = language === "en" ? enDictionary : zhDictionary;
  return Object.prototype.hasOwnProperty.call(map, key);
}
