// The editable values of a recording settings form: warm-up, point of view, scene, OBS
// transition, launch arguments and console lines, with a resolution check that follows edits.
import { useCallback, useEffect, useState } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { DEFAULT_OBS_TRANSITION, validateResolution, warmupFromSaved, type Warmup } from "../../../lib/recording-settings/warmup";
import {
  normalizeMapMaterial,
  normalizeSkybox,
  normalizeWeatherEffect,
  type MapMaterial,
  type WeatherEffect,
} from "../../../lib/recording-settings/map-appearance";
import type { SectionsProps } from "../components/recording-settings-sections";

export interface RecordingFormValues {
  warmup: Warmup;
  povEnabled: boolean;
  skyboxId: string;
  mapMaterialId: MapMaterial;
  weatherEffectId: WeatherEffect;
  obsTransEnabled: boolean;
  obsTransName: string;
  obsTransDurationMs: number;
  launchArgs: string;
  consoleLines: string;
}

export interface RecordingFormSource {
  savedWarmup: Record<string, unknown> | null | undefined;
  povEnabled: boolean;
  skybox: unknown;
  mapMaterial: unknown;
  weather: unknown;
  transitionEnabled: unknown;
  transitionName: unknown;
  transitionDurationMs: unknown;
  defaultDurationMs: number;
  launchArgs: string;
  consoleLines: string;
}

export function formValuesFrom(src: RecordingFormSource): RecordingFormValues {
  const duration = Number(src.transitionDurationMs);
  return {
    warmup: warmupFromSaved(src.savedWarmup),
    povEnabled: Boolean(src.povEnabled),
    skyboxId: normalizeSkybox(src.skybox),
    mapMaterialId: normalizeMapMaterial(src.mapMaterial),
    weatherEffectId: normalizeWeatherEffect(src.weather),
    obsTransEnabled: Boolean(src.transitionEnabled),
    obsTransName: typeof src.transitionName === "string" && src.transitionName ? src.transitionName : "Fade",
    obsTransDurationMs: src.transitionDurationMs !== null && src.transitionDurationMs !== undefined && Number.isFinite(duration) ? duration : src.defaultDurationMs,
    launchArgs: src.launchArgs ?? "",
    consoleLines: src.consoleLines ?? "",
  };
}

export function useRecordingForm(initial: RecordingFormValues, t: TranslateFn, checkResolution: boolean) {
  const [values, setValues] = useState<RecordingFormValues>(initial);
  const [resolutionError, setResolutionError] = useState("");
  const set = useCallback(<K extends keyof RecordingFormValues>(key: K, value: RecordingFormValues[K]) => setValues((v) => ({ ...v, [key]: value })), []);
  const patchWarmup = useCallback((patch: Partial<Warmup>) => setValues((v) => ({ ...v, warmup: { ...v.warmup, ...patch } })), []);
  const { aspect_ratio, resolution_width, resolution_height } = values.warmup;

  useEffect(() => {
    if (!checkResolution) return;
    const timer = setTimeout(() => {
      const r = validateResolution({ aspect_ratio, resolution_width, resolution_height });
      setResolutionError(r.ok ? "" : t(r.messageKey, r.messageParams));
    }, 400);
    return () => clearTimeout(timer);
  }, [aspect_ratio, resolution_width, resolution_height, checkResolution, t]);

  const checkNow = useCallback((): string => {
    const r = validateResolution(values.warmup);
    const msg = r.ok ? "" : t(r.messageKey, r.messageParams);
    setResolutionError(msg);
    return msg;
  }, [values.warmup, t]);

  const sectionProps = (extra: Partial<SectionsProps>): SectionsProps => ({
    warmupOpts: values.warmup,
    patchWarmup,
    warmupResolutionError: resolutionError,
    povEnabled: values.povEnabled,
    setPovEnabled: (on) => set("povEnabled", on),
    skyboxId: values.skyboxId,
    setSkyboxId: (id) => set("skyboxId", normalizeSkybox(id)),
    mapMaterialId: values.mapMaterialId,
    setMapMaterialId: (m) => set("mapMaterialId", m),
    weatherEffectId: values.weatherEffectId,
    setWeatherEffectId: (w) => set("weatherEffectId", w),
    obsTransEnabled: values.obsTransEnabled,
    setObsTransEnabled: (on) =>
      setValues((v) => ({
        ...v,
        obsTransEnabled: on,
        obsTransName: on && !v.obsTransName ? DEFAULT_OBS_TRANSITION.name : v.obsTransName,
        obsTransDurationMs: on && !Number.isFinite(v.obsTransDurationMs) ? DEFAULT_OBS_TRANSITION.durationMs : v.obsTransDurationMs,
      })),
    obsTransName: values.obsTransName,
    setObsTransName: (name) => set("obsTransName", name),
    obsTransDurationMs: values.obsTransDurationMs,
    setObsTransDurationMs: (ms) => set("obsTransDurationMs", ms),
    localCs2ExtraLaunchArgs: values.launchArgs,
    setLocalCs2ExtraLaunchArgs: (v) => set("launchArgs", v),
    localRecordInjectLines: values.consoleLines,
    setLocalRecordInjectLines: (v) => set("consoleLines", v),
    t,
    ...extra,
  });

  return { values, setValues, patchWarmup, resolutionError, setResolutionError, checkNow, sectionProps };
}
