// What the recording camera sees for a set of recording settings: field of view, the
// viewmodel's projected angle, the reference pictures of the scene and their scale.
import { clamp } from "../../lib/numbers";
export interface CameraSettings {
  warmup: { apply_fov?: unknown; fov_cs_debug?: unknown; viewmodel_fov_68?: unknown; third_person_camera?: unknown; spec_show_xray?: unknown };
  cameraPreview?: { viewmodelFov?: number };
  skyboxId?: string;
  mapMaterialId?: string;
  weatherEffectId?: string;
}

export interface CameraState {
  fov: number;
  viewmodel: number;
  projectedViewmodel: number;
  verticalViewmodel: number;
  thirdPerson: boolean;
  worldScale: number;
  aspect: number;
}

const rad = (deg: number) => (deg * Math.PI) / 180;

export function cameraState(r: CameraSettings, aspect = 16 / 9): CameraState {
  const w = r.warmup ?? {};
  const raw = typeof w.fov_cs_debug === "number" && Number.isFinite(w.fov_cs_debug) ? w.fov_cs_debug : 90;
  const fov = w.apply_fov ? clamp(raw, 60, 120) : 90;
  const wanted = r.cameraPreview?.viewmodelFov;
  const viewmodel = w.viewmodel_fov_68 && typeof wanted === "number" && Number.isFinite(wanted) ? clamp(wanted, 60, 68) : 68;
  const projectedViewmodel = clamp(viewmodel + (fov - 90), 1, 179);
  const verticalViewmodel = (2 * Math.atan(0.75 * Math.tan(rad(projectedViewmodel) / 2)) * 180) / Math.PI;
  return {
    fov,
    viewmodel,
    projectedViewmodel,
    verticalViewmodel,
    thirdPerson: Boolean(w.third_person_camera),
    worldScale: Math.tan(rad(60)) / Math.tan(rad(fov) / 2),
    aspect,
  };
}

const SKY_REFERENCES = new Set(["chroma_green", "chroma_blue", "cartoon", ...Array.from({ length: 10 }, (_, i) => `cartoon${i + 1}`)]);
export const REFERENCE_BASE = "/recording-preview/game-reference/";

export interface ReferencePictures {
  background: string;
  backgrounds: { world: string; shoulder: string };
  sky: string | null;
  skyMask: string | null;
  noSkyReference: boolean;
  xray: string | null;
}

export function referenceAppearance(material: unknown, weather: unknown): "default" | "rain" | "waxed_reflection" {
  const m = typeof material === "string" ? material.trim().toLowerCase() : "";
  const w = typeof weather === "string" ? weather.trim().toLowerCase() : "";
  if (w === "rain") return "rain";
  if (m.startsWith("waxed_reflection")) return "waxed_reflection";
  if (m === "rain_puddles") return "rain";
  return "default";
}

export function referencePictures(r: CameraSettings, thirdPerson: boolean, xray: boolean): ReferencePictures {
  const appearance = referenceAppearance(r.mapMaterialId, r.weatherEffectId);
  const mode = thirdPerson ? "shoulder" : "world";
  const sky = r.skyboxId && r.skyboxId !== "default" ? r.skyboxId : null;
  const known = sky !== null && SKY_REFERENCES.has(sky);
  return {
    background: `${REFERENCE_BASE}${appearance}-${mode}.webp`,
    backgrounds: { world: `${REFERENCE_BASE}${appearance}-world.webp`, shoulder: `${REFERENCE_BASE}${appearance}-shoulder.webp` },
    sky: known ? `${REFERENCE_BASE}sky-${sky}${thirdPerson ? "-shoulder" : ""}.webp` : null,
    skyMask: known ? `${REFERENCE_BASE}${appearance}-${mode}-sky-mask.webp` : null,
    noSkyReference: sky !== null && !known,
    xray: xray ? `${REFERENCE_BASE}xray-${mode}.webp` : null,
  };
}
