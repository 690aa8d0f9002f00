// Addresses used directly as stream or media sources; they bypass the HTTP client
// and so carry no language header.
import { backendOrigin } from "./boot-env";

const enc = encodeURIComponent;
const withQuery = (base: string, name: string, value: unknown) =>
  value === undefined || value === null || value === "" ? base : `${base}?${name}=${enc(String(value))}`;

export const demoStreamUrl = () => `${backendOrigin}/api/demos/stream`;
export const recordedClipStreamUrl = (id: string | number) => `${backendOrigin}/api/recorded-clips/${enc(String(id))}/stream`;
export const sniplineAssetStreamUrl = (id: string | number, preview?: string | number) =>
  withQuery(`${backendOrigin}/api/snipline/assets/${enc(String(id))}/stream`, "preview", preview);
export const sniplineAssetPreviewAudioUrl = (id: string | number, version?: string | number) =>
  withQuery(`${backendOrigin}/api/snipline/assets/${enc(String(id))}/preview/audio`, "v", version);
export const sniplineFontUrl = (id: string | number) => `${backendOrigin}/api/snipline/fonts/${enc(String(id))}`;
// `revision`: the map frame's, so a picture redrawn since (the frame grew) is not taken from the
// page's image cache.
const withRevision = (base: string, revision?: number) =>
  typeof revision === "number" && Number.isFinite(revision) ? `${base}${base.includes("?") ? "&" : "?"}rev=${revision}` : base;
export const radarMapUrl = (map: string, layer?: string, revision?: number) =>
  withRevision(withQuery(`${backendOrigin}/api/demo/radar-map/${enc(map ?? "")}`, "layer", layer), revision);
export const utilityMaskUrl = (map: string, layer?: string, revision?: number) =>
  withRevision(withQuery(`${backendOrigin}/api/demo/utility-mask/${enc(map ?? "")}`, "layer", layer), revision);
