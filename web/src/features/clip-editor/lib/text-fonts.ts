// Which font face a text overlay uses, and loading it once per page with the document's loader.
import { sniplineFontUrl } from "../../../lib/api-urls";
import type { TextStyle } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import { builtinFontFamilyName } from "./layer-layout";
import { fontFace, fontFamily } from "./project-contract";

export interface TextFontChoice {
  family: string;
  url: string | null;
  weight: number;
}

// A text whose `font_file` names a project font asset uses that asset; otherwise the family's
// face from the contract, served by the backend's font address.
export function textFontChoice(text: TextStyle | null | undefined, fontAssets: Record<string, { family: string; url: string }> = {}): TextFontChoice {
  const weight = clamp(Math.round(numberOr(text?.font_weight, 700)), 100, 900);
  const file = typeof text?.font_file === "string" ? text.font_file : "";
  const asset = file ? fontAssets[file] : undefined;
  if (asset) return { family: asset.family, url: asset.url, weight };
  const family = fontFamily(text?.font_family);
  const face = fontFace(family.family, weight);
  return { family: builtinFontFamilyName(face.file || family.family), url: sniplineFontUrl(face.file), weight };
}

const loaded = new Map<string, Promise<boolean>>();

export function loadTextFont(choice: TextFontChoice, sample: string, doc: Document | null = typeof document === "undefined" ? null : document): Promise<boolean> {
  if (!doc || !choice.url || typeof FontFace === "undefined") return Promise.resolve(false);
  const key = `${choice.family}|${choice.url}|${choice.weight}`;
  const known = loaded.get(key);
  if (known) return known;
  const face = new FontFace(choice.family, `url(${JSON.stringify(choice.url)})`, { weight: String(choice.weight) });
  const promise = face
    .load()
    .then((f) => {
      doc.fonts.add(f);
      return doc.fonts.load(`${choice.weight} 64px "${choice.family}"`, sample || "A").then(() => true);
    })
    .catch(() => {
      loaded.delete(key);
      return false;
    });
  loaded.set(key, promise);
  return promise;
}
