// The recording settings sections shared by the settings page, the session dialog and the
// visual preview: camera, point of view, scene, HUD, canvas and launch commands.
import type { ReactNode } from "react";
import { ChoiceRow, SettingsSection, SliderRow, SwitchRow } from "../../../components/recording/setting-rows";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { MapMaterial, WeatherEffect } from "../../../lib/recording-settings/map-appearance";
import { OBS_TRANSITION_NAMES, type Warmup } from "../../../lib/recording-settings/warmup";
import { ExperimentalPovCard } from "./experimental-pov-card";
import { LaunchCommandEditor } from "./launch-command-editor";

export interface SectionsProps {
  idPrefix?: string;
  visible?: boolean;
  batchRecording?: boolean;
  saveDisabled?: boolean;
  warmupOpts: Warmup;
  patchWarmup: (patch: Partial<Warmup>) => void;
  warmupResolutionError?: string;
  povEnabled: boolean;
  setPovEnabled: (on: boolean) => void;
  skyboxId: string;
  setSkyboxId: (id: string) => void;
  mapMaterialId: MapMaterial;
  setMapMaterialId: (m: MapMaterial) => void;
  weatherEffectId: WeatherEffect;
  setWeatherEffectId: (w: WeatherEffect) => void;
  obsTransEnabled: boolean;
  setObsTransEnabled: (on: boolean) => void;
  obsTransName: string;
  setObsTransName: (name: string) => void;
  obsTransDurationMs: number;
  setObsTransDurationMs: (ms: number) => void;
  obsTransitionDefaultDuration?: number;
  localCs2ExtraLaunchArgs: string;
  setLocalCs2ExtraLaunchArgs: (v: string) => void;
  localRecordInjectLines: string;
  setLocalRecordInjectLines: (v: string) => void;
  cameraSliders?: boolean;
  separateSceneEffects?: boolean;
  compactPovRows?: boolean;
  includeOutput?: boolean;
  experimentalContent?: ReactNode;
  onlySection?: string;
  t: TranslateFn;
}

export const SECTION_IDS = ["camera", "experimental", "scene", "hud", "canvas", "launch"] as const;

// The sections a section list names (the scene effects are their own section only in the preview).
export const LISTED_SECTIONS: readonly (readonly [id: string, titleKey: string])[] = [
  ["camera", "settings.preset.camera"],
  ["experimental", "settings.preset.experimental"],
  ["hud", "settings.preset.hud"],
  ["canvas", "settings.preset.canvas"],
  ["launch", "settings.preset.launch"],
];

const ASPECTS = [
  { value: "", key: "settings.presetAspectFollow", hint: "settings.presetAspectFollowDesc" },
  { value: "4:3", title: "1920×1440", tag: "record.arTag43", hint: "record.aspectHint43" },
  { value: "16:9", title: "1920×1080", tag: "record.arTag169", hint: "record.aspectHint169" },
  { value: "16:10", title: "1920×1200", tag: "record.arTag1610", hint: "record.aspectHint1610" },
];

export function TransitionControls({ p }: { p: SectionsProps }) {
  const { t } = p;
  const locked = p.batchRecording || p.saveDisabled;
  const defaultDuration = p.obsTransitionDefaultDuration ?? 100;
  return (
    <>
      <SwitchRow
        id={`${p.idPrefix ?? "rp"}-obs-transition`}
        title={t("record.warmupObsTransition")}
        description={t("record.warmupObsTransitionDesc")}
        checked={p.obsTransEnabled}
        disabled={locked}
        onChange={p.setObsTransEnabled}
      />
      <ChoiceRow
        title={t("record.warmupObsTransitionName")}
        value={p.obsTransName}
        disabled={locked || !p.obsTransEnabled}
        options={OBS_TRANSITION_NAMES.map((n) => ({ value: n, label: t(`record.warmupObs${n}`) }))}
        onChange={p.setObsTransName}
      />
      <SliderRow
        title={t("record.warmupObsTransitionDuration")}
        value={Number.isFinite(p.obsTransDurationMs) ? p.obsTransDurationMs : defaultDuration}
        min={0}
        max={2000}
        step={50}
        unit=" ms"
        disabled={locked || !p.obsTransEnabled}
        onChange={p.setObsTransDurationMs}
      />
    </>
  );
}

export function AspectAndSizeControls({ p, compact = false }: { p: SectionsProps; compact?: boolean }) {
  const { t, warmupOpts: w } = p;
  const locked = p.batchRecording || p.saveDisabled;
  const current = ASPECTS.find((a) => a.value === w.aspect_ratio) ?? ASPECTS[0];
  return (
    <>
      <ChoiceRow
        id={`${p.idPrefix ?? "rp"}-aspect`}
        title={t(compact ? "record.preview.aspect" : "record.aspectTitle")}
        description={compact ? undefined : t(current.hint)}
        value={String(w.aspect_ratio ?? "")}
        disabled={locked}
        options={ASPECTS.map((a) => ({ value: a.value, label: a.key ? t(a.key) : `${a.value} ${t(a.tag!)}`, title: a.title }))}
        onChange={(v) => p.patchWarmup({ aspect_ratio: v })}
      />
      <div className="set-row set-row-sizes">
        <span className="set-row-text">
          <span className="set-row-title">{t("record.resolutionTitle")}</span>
          <span className={p.warmupResolutionError ? "set-row-desc text-error" : "set-row-desc"} data-testid="resolution-error">
            {p.warmupResolutionError || (compact ? "" : t("record.resolutionDesc"))}
          </span>
        </span>
        <span className="set-sizes">
          <input
            aria-label={t(compact ? "record.preview.width" : "record.resolutionWidth")}
            inputMode="numeric"
            value={w.resolution_width}
            disabled={locked}
            placeholder="1920"
            onChange={(e) => p.patchWarmup({ resolution_width: e.target.value })}
          />
          ×
          <input
            aria-label={t(compact ? "record.preview.height" : "record.resolutionHeight")}
            inputMode="numeric"
            value={w.resolution_height}
            disabled={locked}
            placeholder="1080"
            onChange={(e) => p.patchWarmup({ resolution_height: e.target.value })}
          />
        </span>
      </div>
    </>
  );
}

export function CompactOutputControls({ p }: { p: SectionsProps }) {
  const { t } = p;
  return (
    <div className="compact-output" data-testid="compact-output">
      <AspectAndSizeControls p={p} compact />
      <details className="compact-transition">
        <summary>
          {t("record.preview.obsTransition")}: {p.obsTransEnabled ? `${p.obsTransName} · ${p.obsTransDurationMs} ms` : t("record.preview.off")}
        </summary>
        <TransitionControls p={p} />
      </details>
    </div>
  );
}

export function RecordingSettingsSections(props: SectionsProps) {
  const p = { ...props, idPrefix: props.idPrefix ?? "rp" };
  const { t, warmupOpts: w, povEnabled } = p;
  const locked = p.batchRecording || p.saveDisabled;
  const show = (name: string) => !p.onlySection || p.onlySection === name;
  const id = (name: string) => `${p.idPrefix}-${name}`;
  const patch = p.patchWarmup;
  const fov = Math.round(Number(w.fov_cs_debug) || 90);
  return (
    <div className="set-sections">
      {show("camera") && (
        <SettingsSection id={id("camera")} title={t("settings.preset.camera")}>
          <SwitchRow id={id("apply-fov")} title={t("record.fovTitle")} description={t("record.fovDesc")} checked={Boolean(w.apply_fov)} disabled={locked} onChange={(v) => patch({ apply_fov: v })} />
          <SliderRow
            id={id("fov")}
            title={t("record.fovValue")}
            value={fov}
            min={60}
            max={120}
            step={1}
            disabled={locked || !w.apply_fov}
            onChange={(v) => patch({ fov_cs_debug: Math.min(120, Math.max(60, Math.round(v))) })}
          />
          <SwitchRow id={id("viewmodel")} title={t("record.viewmodelTitle")} description={t("record.viewmodelDesc")} tooltip="viewmodel_fov 68" checked={Boolean(w.viewmodel_fov_68)} disabled={locked} onChange={(v) => patch({ viewmodel_fov_68: v })} />
          <SwitchRow
            id={id("third-person")}
            title={t("record.thirdPersonTitle")}
            description={t("record.thirdPersonDesc")}
            tooltip="cam_command 1; cam_idealdist 30; c_thirdpersonshoulder 1"
            checked={Boolean(w.third_person_camera)}
            disabled={locked}
            onChange={(v) => patch({ third_person_camera: v })}
          />
          <SwitchRow
            id={id("apply-flash")}
            title={t("record.flashTitle")}
            description={t("record.flashDesc")}
            checked={povEnabled || Boolean(w.apply_spectator_flashbang_opacity)}
            disabled={locked || povEnabled}
            onChange={(v) => patch({ apply_spectator_flashbang_opacity: v })}
          />
          <SliderRow
            id={id("flash")}
            title={t("record.flashValue")}
            value={povEnabled ? 1 : Number(w.spectator_flashbang_opacity) || 0.6}
            min={0.2}
            max={1}
            step={0.1}
            disabled={locked || povEnabled || !w.apply_spectator_flashbang_opacity}
            onChange={(v) => patch({ spectator_flashbang_opacity: Math.round(v * 10) / 10 })}
          />
        </SettingsSection>
      )}
      {show("experimental") && (
        <SettingsSection id={id("experimental")} title={t("settings.preset.experimental")} badge={t("record.commonExpBadge")} description={t("settings.presetExperimentalDesc")}>
          <ExperimentalPovCard p={p} />
          {p.experimentalContent}
        </SettingsSection>
      )}
      {p.separateSceneEffects && show("scene") && (
        <SettingsSection id={id("scene")} title={t("settings.preset.scene")}>
          <ExperimentalPovCard p={p} sceneOnly />
        </SettingsSection>
      )}
      {show("hud") && (
        <SettingsSection id={id("hud")} title={t("settings.preset.hud")} description={t("settings.presetHudDesc")}>
          <h4 className="set-subhead">{t("settings.presetHudSpectator")}</h4>
          <SwitchRow
            id={id("hud-simplify")}
            title={t("record.hudSimplifyTitle")}
            description={povEnabled ? t("settings.presetHudPovLocked") : t("record.hudSimplifyDesc")}
            tooltip="cl_draw_only_deathnotices true"
            checked={povEnabled ? false : Boolean(w.cl_draw_only_deathnotices)}
            disabled={locked || povEnabled}
            onChange={(v) => patch({ cl_draw_only_deathnotices: v })}
          />
          <SwitchRow id={id("hud-target")} title={t("record.hudHideTargetTitle")} description={t("record.hudHideTargetDesc")} tooltip="hud_showtargetid 0" checked={Boolean(w.hud_showtargetid_hide)} disabled={locked} onChange={(v) => patch({ hud_showtargetid_hide: v })} />
          <SwitchRow
            id={id("hud-clan")}
            title={t("record.hudHideClanTagsTitle")}
            description={t("record.hudHideClanTagsDesc")}
            tooltip={t("record.preview.clanTag", { code: "cl_show_clan_in_death_notice 0" })}
            checked={w.hide_clan_tags !== false}
            disabled={locked}
            onChange={(v) => patch({ hide_clan_tags: v })}
          />
          <SwitchRow
            id={id("hud-killfeed")}
            title={t("record.hudPersistentKillfeedTitle")}
            description={t("settings.presetKillfeedDesc")}
            tooltip={t("record.hudPersistentKillfeedDesc")}
            checked={Boolean(w.persistent_killfeed)}
            disabled={locked}
            onChange={(v) => patch({ persistent_killfeed: v })}
          />
          <SwitchRow id={id("hud-chat")} title={t("record.hudNoChatTitle")} description={t("record.hudNoChatDesc")} tooltip="tv_nochat 1" checked={Boolean(w.tv_nochat)} disabled={locked} onChange={(v) => patch({ tv_nochat: v })} />
          <SwitchRow
            id={id("hud-grenade")}
            title={t("record.hudHideGrenadeTitle")}
            description={t("record.hudHideGrenadeDesc")}
            tooltip="sv_grenade_trajectory 0; …"
            checked={Boolean(w.hide_grenade_trajectory_pip)}
            disabled={locked}
            onChange={(v) => patch({ hide_grenade_trajectory_pip: v })}
          />
          <h4 className="set-subhead">{t("settings.presetHudReplay")}</h4>
          <SwitchRow id={id("hud-demoui")} title={t("record.hudHideDemoUiTitle")} tooltip="sv_cheats 1 → demoui false" checked={Boolean(w.hide_demo_playback_ui)} disabled={locked} onChange={(v) => patch({ hide_demo_playback_ui: v })} />
          <SwitchRow id={id("hud-xray")} title={t("record.hudXrayTitle")} tooltip="spec_show_xray 1 / 0" checked={Boolean(w.spec_show_xray)} disabled={locked} onChange={(v) => patch({ spec_show_xray: v })} />
        </SettingsSection>
      )}
      {p.includeOutput !== false && show("canvas") && (
        <SettingsSection id={id("canvas")} title={t("settings.preset.canvas")}>
          <AspectAndSizeControls p={p} />
          <TransitionControls p={p} />
        </SettingsSection>
      )}
      {show("launch") && (
        <SettingsSection id={id("launch")} title={t("settings.preset.launch")}>
          <LaunchCommandEditor
            cs2ExtraLaunchArgs={p.localCs2ExtraLaunchArgs}
            onCs2ExtraLaunchArgsChange={p.setLocalCs2ExtraLaunchArgs}
            recordInjectConsoleLines={p.localRecordInjectLines}
            onRecordInjectConsoleLinesChange={p.setLocalRecordInjectLines}
            disabled={locked}
            t={t}
          />
        </SettingsSection>
      )}
    </div>
  );
}
