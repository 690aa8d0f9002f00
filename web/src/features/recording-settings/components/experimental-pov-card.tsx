// Point-of-view recording options: the switch with its game-file status and restore, team
// counter, voice, input HUD and the scene effects.
import { useCallback, useEffect, useState } from "react";
import { ChoiceRow, SwitchRow } from "../../../components/recording/setting-rows";
import { SkyboxSelect, useSkyboxCatalog } from "../../../components/recording/skybox-select";
import { Button } from "../../../components/ui/button";
import { apiClient } from "../../../lib/api-client";
import { readPovRestore, readPovStatus, type PovStatus } from "../../../lib/api/recording";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { applyMapAppearance, combinedMapAppearance, MAP_APPEARANCE_LABEL_KEYS, MAP_APPEARANCES, type MapAppearance } from "../../../lib/recording-settings/map-appearance";
import { inputHudChoice, inputHudPatch, VOICE_MODES, type InputHudChoice } from "../../../lib/recording-settings/warmup";
import type { SectionsProps } from "./recording-settings-sections";
import { tNow } from "../../../lib/i18n/use-t";
import { formatApiError } from "../../../lib/api-error";


const APPEARANCE_FOOTERS: Record<MapAppearance, string | null> = {
  default: null,
  waxed_reflection: "record.mapMaterialSupportedMaps",
  rain: "record.weatherEffectRainSupportedMaps",
  snow: "record.weatherEffectSnowSupportedMaps",
  storm: "record.weatherEffectStormSupportedMaps",
};

const detailText = (e: unknown) => formatApiError(e, tNow);

function PovStatus({ povEnabled, t }: { povEnabled: boolean; t: TranslateFn }) {
  const [status, setStatus] = useState<PovStatus | null>(null);
  const [error, setError] = useState("");
  const [restoring, setRestoring] = useState(false);
  const [message, setMessage] = useState<{ tone: "ok" | "error"; text: string } | null>(null);
  const load = useCallback(async () => {
    try {
      const { data } = await apiClient.get("experimental/pov/status");
      setStatus(readPovStatus(data));
      setError("");
    } catch (e) {
      setError(detailText(e));
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load, povEnabled]);
  const restore = async () => {
    setRestoring(true);
    try {
      const { data } = await apiClient.post("experimental/pov/restore");
      const { ok, restore: r } = readPovRestore(data);
      if (!ok || r.verified !== true) throw new Error(typeof r.error === "string" && r.error ? r.error : t("pov.restoreUnverified"));
      const mode = typeof r.verification_mode === "string" ? r.verification_mode.toLowerCase() : "none";
      setMessage({ tone: "ok", text: t(mode === "strict" ? "pov.restoreStrictSuccess" : mode === "semantic" ? "pov.restoreSemanticSuccess" : "pov.restoreNoneSuccess") });
      setStatus({ state: "clean", needs_restore: false, installed: false, gameinfo_patched: false, manifest_exists: false, backup_exists: false });
    } catch (e) {
      setMessage({ tone: "error", text: t("pov.restoreFailed", { msg: detailText(e) }) });
    } finally {
      setRestoring(false);
    }
  };
  const state = typeof status?.state === "string" ? status.state.toLowerCase() : "";
  return (
    <div className="pov-status" data-testid="pov-status">
      {error && (
        <div className="rec-alert rec-alert-warn">
          <strong>{t("pov.statusError")}</strong> <span>{error}</span>{" "}
          <Button size="sm" variant="ghost" onClick={() => void load()}>
            {t("pov.statusRetry")}
          </Button>
        </div>
      )}
      {status?.needs_restore === true && (
        <div className="rec-alert rec-alert-warn" data-testid="pov-restore">
          <strong>{t(state === "orphaned" ? "pov.restoreOrphaned" : state === "corrupted" ? "pov.restoreCorrupted" : "pov.restoreManaged")}</strong>
          <span>{t(status.cs2_running ? "pov.restoreCloseCs2" : "pov.restoreReady")}</span>
          <Button size="sm" onClick={restore} disabled={restoring}>
            {t(restoring ? "pov.restoringBtn" : "pov.restoreBtn")}
          </Button>
        </div>
      )}
      {message && <p className={message.tone === "ok" ? "hint" : "text-error"}>{message.text}</p>}
    </div>
  );
}

export function SceneEffects({ p, showSkyboxPicture = true }: { p: SectionsProps; showSkyboxPicture?: boolean }) {
  const { t } = p;
  const catalog = useSkyboxCatalog(p.visible !== false);
  const appearance = combinedMapAppearance(p.mapMaterialId, p.weatherEffectId);
  const footer = APPEARANCE_FOOTERS[appearance];
  const locked = p.batchRecording || p.saveDisabled;
  return (
    <div className="scene-effects" data-testid="scene-effects">
      <ChoiceRow<MapAppearance>
        id={`${p.idPrefix}-map-appearance`}
        title={t("record.mapMaterialTitle")}
        value={appearance}
        disabled={locked}
        options={MAP_APPEARANCES.map((a) => ({ value: a, label: t(MAP_APPEARANCE_LABEL_KEYS[a]) }))}
        onChange={(choice) =>
          applyMapAppearance(choice, {
            onRecordingMapMaterialChange: p.setMapMaterialId,
            onRecordingWeatherEffectChange: p.setWeatherEffectId,
            onRecordingSkyboxChange: p.setSkyboxId,
          })
        }
      />
      {footer && (
        <p className="hint" title={t(MAP_APPEARANCE_LABEL_KEYS[appearance])}>
          {t(footer)} {appearance === "waxed_reflection" && t("settings.presetWaxedTip")}
        </p>
      )}
      <SkyboxSelect
        value={p.skyboxId}
        onChange={p.setSkyboxId}
        items={catalog.items}
        catalogError={catalog.error}
        weatherActive={p.weatherEffectId !== "default"}
        showPreview={showSkyboxPicture}
        disabled={locked}
        t={t}
      />
    </div>
  );
}

export function ExperimentalPovCard({ p, sceneOnly = false }: { p: SectionsProps; sceneOnly?: boolean }) {
  const { t, warmupOpts: w } = p;
  const [showDisclaimer, setShowDisclaimer] = useState(false);
  const locked = p.batchRecording || p.saveDisabled;
  if (sceneOnly) return <SceneEffects p={p} showSkyboxPicture={false} />;
  return (
    <div className="pov-card">
      <SwitchRow
        id={`${p.idPrefix}-pov`}
        title={t("pov.checkboxTitle")}
        description={t("settings.presetPovDesc")}
        checked={p.povEnabled}
        disabled={locked}
        onChange={p.setPovEnabled}
      />
      <p className="hint">
        {t("settings.presetPovNote")}{" "}
        <button type="button" className="link" onClick={() => setShowDisclaimer((v) => !v)}>
          {t("pov.disclaimerToggle")}
        </button>
      </p>
      {showDisclaimer && <p className="hint pov-disclaimer">{t("pov.disclaimer")}</p>}
      {p.visible !== false && <PovStatus povEnabled={p.povEnabled} t={t} />}
      {p.povEnabled && (
        <ChoiceRow<boolean>
          id={`${p.idPrefix}-teamcounter`}
          title={t("settings.presetTeamcounterLabel")}
          tooltip="cl_teamcounter_playercount_instead_of_avatars"
          value={Boolean(w.pov_teamcounter_numeric)}
          disabled={locked}
          options={[
            { value: false, label: t("pov.teamcounterStrongOff") },
            { value: true, label: t("pov.teamcounterStrongOn") },
          ]}
          onChange={(v) => p.patchWarmup({ pov_teamcounter_numeric: v })}
        />
      )}
      <ChoiceRow
        id={`${p.idPrefix}-voice`}
        title={t("pov.voiceModeLabel")}
        description={p.compactPovRows ? undefined : t("settings.presetVoiceDesc")}
        tooltip={t("pov.voiceModeHint")}
        value={w.pov_voice_mode}
        disabled={locked}
        options={VOICE_MODES.map((m) => ({ value: m, label: t(`pov.voiceMode.${m}`) }))}
        onChange={(v) => p.patchWarmup({ pov_voice_mode: v })}
      />
      <ChoiceRow<InputHudChoice>
        id={`${p.idPrefix}-input-hud`}
        title={t("settings.presetInputHudLabel")}
        description={p.compactPovRows ? undefined : t("settings.presetInputHudDesc")}
        value={inputHudChoice(w)}
        disabled={locked}
        options={(["hidden", "bottom_center", "minimap_below", "weapon_right"] as InputHudChoice[]).map((v) => ({ value: v, label: t(`record.warmupInputHudPlacement.${v}`) }))}
        onChange={(v) => p.patchWarmup(inputHudPatch(v))}
      />
      {!p.separateSceneEffects && (
        <>
          <h4 className="set-subhead">{t("settings.presetSceneEffects")}</h4>
          <SceneEffects p={p} />
        </>
      )}
    </div>
  );
}
