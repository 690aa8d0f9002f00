// Configuration values several pages need at once, filled from the first configuration
// answer and reloaded after the recording defaults are saved.
import { formatApiError } from "../../../lib/api-error";
import { useCallback, useEffect, useState } from "react";
import { apiClient } from "../../../lib/api-client";
import { readConfig } from "../../../lib/api/settings";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { ProgressSetter } from "../../../lib/progress";
import {
  commonParamsBody,
  readRecordingDefaults,
  readSharedConfig,
  type CommonParamsInput,
  type MapMaterial,
  type WeatherEffect,
} from "../lib/recording-defaults";

export const SKYBOX_RESET_EVENT = "cs2-quorvis:recording-skybox-reset";

export interface ObsConfig {
  host: string;
  port: number;
  password: string;
  obs_path: string;
}

export interface SharedConfigState {
  aiMode: boolean;
  obsConfig: ObsConfig;
  demoWatchPaths: string[];
  setDemoWatchPaths: (paths: string[]) => void;
  demoWatchScanDepth: number;
  setDemoWatchScanDepth: (depth: number) => void;
  expectedParsePlayersText: string;
  handleSaveConfig: (partial: Record<string, unknown>) => Promise<boolean>;
  experimentalPovEnabled: boolean;
  savedRecordWarmupDefaults: Record<string, unknown> | null;
  saveAllCommonParams: (values: CommonParamsInput) => Promise<{ ok: true } | { ok: false; error: string }>;
  commonParamsRefreshKey: number;
  cs2ExtraLaunchArgs: string;
  recordInjectConsoleLines: string;
  recordingSkybox: string;
  recordingMapMaterial: MapMaterial;
  recordingWeatherEffect: WeatherEffect;
  obsTransitionEnabled: boolean;
  obsTransitionName: string;
  obsTransitionDurationMs: number;
}

interface Deps {
  t: TranslateFn;
  setProgressText: ProgressSetter;
  applyPacing: (pacing: Record<string, unknown>) => void;
  presetPacing: () => Record<string, unknown>;
}

export function useSharedConfig({ t, setProgressText, applyPacing, presetPacing }: Deps) {
  const [aiMode, setAiMode] = useState(false);
  const [obsConfig, setObsConfig] = useState<ObsConfig>({ host: "localhost", port: 4455, password: "", obs_path: "" });
  const [demoWatchPaths, setDemoWatchPaths] = useState<string[]>([]);
  const [demoWatchScanDepth, setDemoWatchScanDepth] = useState(2);
  const [expectedParsePlayers, setExpectedParsePlayers] = useState<string[]>([]);
  const [experimentalPovEnabled, setExperimentalPovEnabled] = useState(false);
  const [savedRecordWarmupDefaults, setSavedRecordWarmupDefaults] = useState<Record<string, unknown> | null>(null);
  const [commonParamsRefreshKey, setCommonParamsRefreshKey] = useState(0);
  const [cs2ExtraLaunchArgs, setCs2ExtraLaunchArgs] = useState("");
  const [recordInjectConsoleLines, setRecordInjectConsoleLines] = useState("");
  const [recordingSkybox, setRecordingSkybox] = useState("default");
  const [recordingMapMaterial, setRecordingMapMaterial] = useState<MapMaterial>("default");
  const [recordingWeatherEffect, setRecordingWeatherEffect] = useState<WeatherEffect>("default");
  const [obsTransitionEnabled, setObsTransitionEnabled] = useState(false);
  const [obsTransitionName, setObsTransitionName] = useState("Fade");
  const [obsTransitionDurationMs, setObsTransitionDurationMs] = useState(100);

  const applyRecordingDefaults = useCallback(
    (config: Record<string, unknown>) => {
      const d = readRecordingDefaults(config);
      setSavedRecordWarmupDefaults(d.savedRecordWarmupDefaults);
      if (d.cs2ExtraLaunchArgs !== undefined) setCs2ExtraLaunchArgs(d.cs2ExtraLaunchArgs);
      if (d.recordInjectConsoleLines !== undefined) setRecordInjectConsoleLines(d.recordInjectConsoleLines);
      if (d.obsTransitionName !== undefined) setObsTransitionName(d.obsTransitionName);
      if (d.obsTransitionEnabled !== undefined) setObsTransitionEnabled(d.obsTransitionEnabled);
      if (d.obsTransitionDurationMs !== undefined) setObsTransitionDurationMs(d.obsTransitionDurationMs);
      if (d.experimentalPovEnabled !== undefined) setExperimentalPovEnabled(d.experimentalPovEnabled);
      if (d.recordingSkybox !== undefined) setRecordingSkybox(d.recordingSkybox);
      if (d.recordingMapMaterial !== undefined) setRecordingMapMaterial(d.recordingMapMaterial);
      if (d.recordingWeatherEffect !== undefined) setRecordingWeatherEffect(d.recordingWeatherEffect);
      applyPacing(d.pacing);
      setCommonParamsRefreshKey((k) => k + 1);
    },
    [applyPacing],
  );

  const hydrateSharedConfig = useCallback(
    (config: Record<string, unknown>) => {
      const s = readSharedConfig(config);
      if (s.obsConfig) setObsConfig(s.obsConfig);
      if (s.aiMode !== undefined) setAiMode(s.aiMode);
      if (s.experimentalPovEnabled !== undefined) setExperimentalPovEnabled(s.experimentalPovEnabled);
      if (s.demoWatchPaths) setDemoWatchPaths(s.demoWatchPaths);
      if (s.demoWatchScanDepth !== undefined) setDemoWatchScanDepth(s.demoWatchScanDepth);
      if (s.expectedParsePlayers) setExpectedParsePlayers(s.expectedParsePlayers);
      applyRecordingDefaults(config);
    },
    [applyRecordingDefaults],
  );

  const handleSaveConfig = useCallback(
    async (partial: Record<string, unknown>) => {
      try {
        await apiClient.put("config", partial);
        return true;
      } catch (error) {
        setProgressText(t("app.saveConfigFail", { msg: formatApiError(error, t, t("common.requestFail")) }), { isError: true });
        return false;
      }
    },
    [t, setProgressText],
  );

  const saveAllCommonParams = useCallback(
    async (values: CommonParamsInput) => {
      try {
        await apiClient.put("config", commonParamsBody(values, savedRecordWarmupDefaults ?? {}, presetPacing()));
        const { data } = await apiClient.get("config");
        applyRecordingDefaults(readConfig(data));
        setProgressText(t("app.commonParamsSaved"), { autoDismissMs: 2800 });
        return { ok: true as const };
      } catch (error) {
        const message = formatApiError(error, t, t("app.saveFailed"));
        setProgressText(t("app.commonParamsSaveFail", { msg: message }), { isError: true });
        return { ok: false as const, error: message };
      }
    },
    [savedRecordWarmupDefaults, presetPacing, applyRecordingDefaults, setProgressText, t],
  );

  useEffect(() => {
    const reset = () => setRecordingSkybox("default");
    window.addEventListener(SKYBOX_RESET_EVENT, reset);
    return () => window.removeEventListener(SKYBOX_RESET_EVENT, reset);
  }, []);

  const state: SharedConfigState = {
    aiMode,
    obsConfig,
    demoWatchPaths,
    setDemoWatchPaths,
    demoWatchScanDepth,
    setDemoWatchScanDepth,
    expectedParsePlayersText: expectedParsePlayers.join("\n"),
    handleSaveConfig,
    experimentalPovEnabled,
    savedRecordWarmupDefaults,
    saveAllCommonParams,
    commonParamsRefreshKey,
    cs2ExtraLaunchArgs,
    recordInjectConsoleLines,
    recordingSkybox,
    recordingMapMaterial,
    recordingWeatherEffect,
    obsTransitionEnabled,
    obsTransitionName,
    obsTransitionDurationMs,
  };
  return { state, hydrateSharedConfig };
}
