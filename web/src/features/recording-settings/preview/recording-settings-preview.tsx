// The visual view of the recording settings: a mock game screen that shows which HUD parts the
// game will draw while recording and where, and the editor of the AnyHUD layout.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { Crosshair, Eye, EyeOff, RotateCcw, Save, Sparkles, Sun, Table } from "lucide-react";
import { CameraPreview } from "../../../components/camera-preview/camera-preview";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { CROSSHAIR_PRESETS, type AnyHudLayout } from "../../../lib/recording-settings/anyhud";
import { skyboxPreviewUrl } from "../../../lib/recording-settings/map-appearance";
import { useSkyboxCatalog } from "../../../components/recording/skybox-select";
import {
  anyHudFromLayout,
  boxOf,
  currentPlacement,
  STAGE_H,
  layoutFromAnyHud,
  previewGeometry,
  projectPlacement,
  shownElements,
  type ElementLayout,
  type ElementName,
  type Placement,
  clampPlacement,
} from "./hud-layout";
import { previewSettings, visualRecordingDefaults, type PreviewRecording, type PreviewSettings } from "./preview-model";
import "./recording-preview.css";
import { onTabListKeyDown, tabStop } from "../../../components/ui/tab-list-keys";

const TABS: [string, string][] = [
  ["camera", "settings.preset.cameraFov"],
  ["hud", "settings.preset.hud"],
  ["experimental", "settings.preset.povExperimental"],
  ["scene", "settings.preset.scene"],
  ["launch", "settings.preset.launch"],
];
const BOTTOM: ElementName[] = ["money", "health", "ammo", "weapons", "identity", "bottomDecoration", "chat", "voice"];
const PLAYBACK_BAR = 86;
const MONEY = [2750, 50, 0, 600, 50, 2150, 3350, 4850, 3250, 3250];
const WEAPONS = ["m4a1_silencer", "m4a1", "awp", "m4a1_silencer", "m4a1", "ak47", "ak47", "mp9", "ak47", "ak47"];

export interface RecordingSettingsPreviewProps {
  recording: Partial<PreviewRecording>;
  controls: (tab: string) => ReactNode;
  outputControls: ReactNode;
  onAnyHudChange: (layout: AnyHudLayout | null) => void;
  onSaveAnyHud: () => Promise<boolean>;
  anyHudSaveDisabled: boolean;
  t: TranslateFn;
}

function settingOn(e: ElementName, s: PreviewSettings): boolean {
  const v = (s as unknown as Record<string, unknown>)[e];
  return e === "identity" ? v !== false : Boolean(v);
}

function ElementContent({ e, s, kills }: { e: ElementName; s: PreviewSettings; kills: number }) {
  const names = s.playerNames;
  switch (e) {
    case "radar":
      return <img className="hud-img" src="/recording-preview/radar.jpg" alt="" />;
    case "topbar":
      return (
        <div className="hud-topbar">
          <span>{s.numeric ? "5" : "●●●●●"}</span>
          <strong>1:42</strong>
          <span>{s.numeric ? "4" : "●●●●"}</span>
        </div>
      );
    case "killfeed":
      return (
        <div className="hud-killfeed">
          {Array.from({ length: Math.min(kills, 5) }, (_, i) => (
            <div key={i} className="hud-kill">
              <span className="ct">{names[0]}</span> ▸ <span className="t">{names[5 + i] ?? names[9]}</span>
            </div>
          ))}
        </div>
      );
    case "money":
      return <div className="hud-money">${MONEY[0]}</div>;
    case "health":
      return <div className="hud-stat">✚ 77</div>;
    case "ammo":
      return <div className="hud-stat">20 / 80</div>;
    case "weapons":
      return (
        <div className="hud-weapons">
          <span>{WEAPONS[0]}</span>
          <span>usp_silencer</span>
          <span>knife</span>
        </div>
      );
    case "identity":
      return <div className="hud-identity">{s.pov ? "" : names[0]}</div>;
    case "bottomDecoration":
      return (
        <div className="hud-cards">
          {Array.from({ length: Math.min(kills, 5) }, (_, i) => (
            <span key={i} className="hud-card" style={{ transform: `rotate(${(i - 2) * 8}deg)` }} />
          ))}
        </div>
      );
    case "chat":
      return <div className="hud-chat">{names[1]}: nice</div>;
    case "voice":
      return <div className="hud-voice">🎙 {names[2]}</div>;
    case "input":
      return (
        <div className="hud-input">
          {["W", "A", "S", "D", "␣"].map((k) => (
            <kbd key={k}>{k}</kbd>
          ))}
        </div>
      );
    case "scoreboard":
      return (
        <table className="hud-scoreboard">
          <tbody>
            {names.map((n, i) => (
              <tr key={i} className={i < 5 ? "ct" : "t"}>
                <td>{n}</td>
                <td>${MONEY[i]}</td>
                <td>{WEAPONS[i]}</td>
              </tr>
            ))}
          </tbody>
        </table>
      );
  }
}

export default function RecordingSettingsPreview({ recording, controls, outputControls, onAnyHudChange, onSaveAnyHud, anyHudSaveDisabled, t }: RecordingSettingsPreviewProps) {
  const model: PreviewRecording = { ...visualRecordingDefaults, ...recording, warmup: { ...visualRecordingDefaults.warmup, ...(recording.warmup ?? {}) } };
  const s = previewSettings(model);
  const geometry = previewGeometry(model.warmup.aspect_ratio, model.warmup.resolution_width, model.warmup.resolution_height);
  const layoutSettings = { pov: s.pov, inputPosition: s.inputPosition };
  const anyhud = s.anyhud;
  const [editing, setEditing] = useState(false);
  const anyActive = editing || Boolean(anyhud?.enabled);
  const layout = useMemo(
    () => layoutFromAnyHud(anyhud, layoutSettings, geometry),
    // the settings and the geometry are new objects each render; the layout follows their fields
    // (the stage height is fixed, so the width says all of the geometry)
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [anyhud, layoutSettings.pov, layoutSettings.inputPosition, geometry.width],
  );
  const elements = shownElements(layoutSettings);
  const [selected, setSelected] = useState<ElementName>(s.pov ? "bottomDecoration" : "identity");
  const [tab, setTab] = useState("camera");
  const [events, setEvents] = useState({ kills: 3, roundKills: 3, scoreboard: false, flash: 0 });
  const [toast, setToast] = useState("");
  const [saving, setSaving] = useState(false);
  const [skyOpen, setSkyOpen] = useState(false);
  const [hostWidth, setHostWidth] = useState(960);
  const hostRef = useRef<HTMLDivElement>(null);
  const drag = useRef<{ e: ElementName; x: number; y: number; start: Placement; xRatio: number; yRatio: number } | null>(null);
  const timers = useRef<number[]>([]);
  const catalog = useSkyboxCatalog(skyOpen);

  useEffect(() => {
    const el = hostRef.current;
    if (!el) return;
    const ro = new ResizeObserver(() => setHostWidth(el.clientWidth || 960));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  useEffect(() => {
    if (!elements.includes(selected)) setSelected(s.pov ? "bottomDecoration" : "identity");
    // only a change of the point of view changes the shown elements; the user's own choices are
    // always among them
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s.pov]);
  useEffect(() => {
    if (!toast) return;
    const id = window.setTimeout(() => setToast(""), 3400);
    return () => clearTimeout(id);
  }, [toast]);
  useEffect(() => {
    if (s.persistent || events.kills === 0) return;
    const id = window.setTimeout(() => setEvents((ev) => ({ ...ev, kills: 0 })), 4000);
    return () => clearTimeout(id);
  }, [events.kills, s.persistent]);

  const scaleX = hostWidth / geometry.width;
  const scaleY = hostWidth / (16 / 9) / STAGE_H;
  const commit = (next: ElementLayout, enabled = true) => onAnyHudChange(anyHudFromLayout(anyhud, next, enabled, layoutSettings, geometry));
  const setPlacement = (e: ElementName, p: Partial<Placement>) => {
    const current = currentPlacement(e, layoutSettings, layout, geometry, true);
    const next = clampPlacement(e, { ...current, ...p }, layoutSettings);
    commit({ ...layout, [e]: { ...next, hidden: p.hidden ?? current.hidden } });
  };

  const visible = (e: ElementName, p: Placement) => {
    if (!settingOn(e, s)) return false;
    if (e === "scoreboard" && !events.scoreboard) return false;
    if (e === "killfeed" && events.kills === 0) return false;
    return !(anyActive && p.hidden);
  };

  const onPointerDown = (e: ElementName, ev: PointerEvent<HTMLDivElement>) => {
    setSelected(e);
    if (!editing || ev.button !== 0) return;
    ev.currentTarget.setPointerCapture(ev.pointerId);
    const start = currentPlacement(e, layoutSettings, layout, geometry, true);
    const proj = projectPlacement(boxOf(e, layoutSettings), start, geometry);
    drag.current = { e, x: ev.clientX, y: ev.clientY, start, xRatio: proj.xRatio, yRatio: proj.yRatio };
  };
  const onPointerMove = (ev: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const dx = d.xRatio ? (ev.clientX - d.x) / scaleX / d.xRatio : 0;
    const dy = d.yRatio ? (ev.clientY - d.y) / scaleY / d.yRatio : 0;
    setPlacement(d.e, { x: d.start.x + dx, y: d.start.y + dy });
  };
  const onKey = (e: ElementName, ev: KeyboardEvent<HTMLDivElement>) => {
    if (!editing) return;
    const step = ev.shiftKey ? 10 : 2;
    const moves: Record<string, [number, number]> = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    const m = moves[ev.key];
    if (!m) return;
    ev.preventDefault();
    const p = currentPlacement(e, layoutSettings, layout, geometry, true);
    setPlacement(e, { x: p.x + m[0], y: p.y + m[1] });
  };

  const simulateKills = () => {
    timers.current.forEach(clearTimeout);
    setEvents((ev) => ({ ...ev, kills: 1, roundKills: 1 }));
    timers.current = [650, 1300].map((ms, i) => window.setTimeout(() => setEvents((ev) => ({ ...ev, kills: i + 2, roundKills: i + 2 })), ms));
  };
  const crosshairPreset = anyhud?.crosshairPreset ?? null;
  const setCrosshair = (id: string | null) => {
    const base: AnyHudLayout = anyhud ?? { version: 2, coordinateSpace: "viewport", enabled: true, defaultVisible: true, components: {} };
    onAnyHudChange({ ...base, enabled: id === null ? base.enabled : true, crosshairPreset: id });
  };
  const save = async () => {
    setSaving(true);
    try {
      if (await onSaveAnyHud()) {
        setEditing(false);
        setToast(t("record.preview.layoutSaved"));
      } else setToast(t("record.preview.checkSettings"));
    } catch (error) {
      setToast(t("record.preview.saveFailed", { error: (error as Error)?.message || t("record.preview.tryAgain") }));
    } finally {
      setSaving(false);
    }
  };

  const selPlacement = currentPlacement(selected, layoutSettings, layout, geometry, true);
  const selVisible = visible(selected, currentPlacement(selected, layoutSettings, layout, geometry, anyActive));
  const whyHidden = selPlacement.hidden
    ? "record.preview.hiddenHint"
    : selected === "scoreboard"
      ? "record.preview.showTable"
      : selected === "killfeed" && events.kills === 0 && s.killfeed
        ? "record.preview.showKillfeed"
        : "record.preview.enableSetting";
  const preset = CROSSHAIR_PRESETS.find((p) => p.id === crosshairPreset);
  const stageHeightPx = hostWidth / (16 / 9);
  const flashKey = events.flash;

  return (
    <div className="hud-preview" data-testid="hud-preview">
      <div className="hud-preview-main">
        <div className="hud-toolbar">
          <span className="rec-chip rec-chip-cyan">AnyHUD</span>
          <label className="switch-row">
            <input type="checkbox" role="switch" className="switch" checked={editing} onChange={(e) => setEditing(e.target.checked)} data-testid="edit-hud" />
            <span>{t("record.preview.editHud")}</span>
          </label>
          {model.skyboxId !== "default" && (
            <Button size="sm" variant="ghost" onClick={() => setSkyOpen(true)}>
              <Sun size={14} /> {t("record.preview.viewSky")}
            </Button>
          )}
          <Button size="sm" variant="ghost" disabled={!s.killfeed} onClick={simulateKills}>
            <Sparkles size={14} /> {t("record.preview.simulateKills")}
          </Button>
          <Button size="sm" variant="ghost" disabled={!s.flash} onClick={() => setEvents((ev) => ({ ...ev, flash: ev.flash + 1 }))}>
            <Sun size={14} /> {t("record.preview.flash")}
          </Button>
          <Button size="sm" variant={events.scoreboard ? "secondary" : "ghost"} disabled={!s.scoreboard} onClick={() => setEvents((ev) => ({ ...ev, scoreboard: !ev.scoreboard }))}>
            <Table size={14} /> {t("record.preview.scoreboard")}
          </Button>
          <Button size="sm" onClick={() => void save()} disabled={saving || anyHudSaveDisabled} data-testid="save-layout">
            <Save size={14} /> {t(saving ? "record.preview.saving" : "record.preview.saveLayout")}
          </Button>
        </div>
        <div
          ref={hostRef}
          className="hud-host"
          style={{ height: stageHeightPx }}
          onKeyDown={(ev) => ev.key === "Escape" && setEvents((e) => ({ ...e, scoreboard: false }))}
        >
          <div className="hud-stage" style={{ width: geometry.width, height: geometry.height, transform: `scale(${scaleX}, ${scaleY})` }} data-testid="hud-stage" data-stage-width={Math.round(geometry.width)}>
            <CameraPreview recording={model} aspect={geometry.sourceAspect} xray={s.xray} viewportScale={1} t={t} />
            {elements.map((e) => {
              const p = currentPlacement(e, layoutSettings, layout, geometry, anyActive);
              if (!visible(e, p)) return null;
              const b = boxOf(e, layoutSettings);
              const proj = projectPlacement(b, p, geometry);
              const raise = s.demoPlayback && (BOTTOM.includes(e) || (e === "input" && s.inputPosition !== "minimap_below")) && !(anyActive && layout[e] && !layout[e]!.defaultPosition) ? PLAYBACK_BAR : 0;
              return (
                <div
                  key={e}
                  className={`hud-el hud-${e} ${editing ? "hud-editable" : ""} ${selected === e && editing ? "hud-selected" : ""}`}
                  data-testid={`hud-${e}`}
                  tabIndex={editing ? 0 : -1}
                  style={{ left: proj.x, top: proj.y - raise, width: b.w, height: b.h, transform: `scale(${proj.scale})` }}
                  onPointerDown={(ev) => onPointerDown(e, ev)}
                  onPointerMove={onPointerMove}
                  onPointerUp={() => (drag.current = null)}
                  onFocus={() => setSelected(e)}
                  onKeyDown={(ev) => onKey(e, ev)}
                >
                  <ElementContent e={e} s={s} kills={e === "bottomDecoration" ? events.roundKills : events.kills} />
                </div>
              );
            })}
            {s.crosshair && preset?.id !== "none" && (
              <div className="hud-crosshair" style={{ color: preset?.color ?? "#fff", fontSize: 26 * (geometry.height / 1080) }} data-testid="hud-crosshair">
                {preset ? <Crosshair size={26 * (geometry.height / 1080)} /> : "+"}
              </div>
            )}
            {!s.hideTarget && <div className="hud-target">{t("record.preview.enemyTarget", { name: s.playerNames[8] })}</div>}
            {s.grenadePip && <img className="hud-pip" src="/recording-preview/game-reference/grenade-pip.webp" alt="" />}
            {s.grenadePip && <img className="hud-trajectory" src="/recording-preview/game-reference/grenade-trajectory.webp" alt="" />}
            {s.demoPlayback && <img className="hud-playback" src="/recording-preview/game-reference/demo-controls.webp" alt="" style={{ height: PLAYBACK_BAR }} data-testid="hud-playback" />}
            {s.flash && flashKey > 0 && <div key={flashKey} className="hud-flash" style={{ opacity: s.flashOpacity }} />}
          </div>
        </div>
        {toast && <div className="hud-toast">{toast}</div>}
        <div className="hud-options">
          <div className="segmented" role="tablist" onKeyDown={onTabListKeyDown}>
            {TABS.map(([id, key]) => (
              <button type="button" role="tab" aria-selected={tab === id} tabIndex={tabStop(tab === id)} key={id} className={tab === id ? "segment-active" : ""} onClick={() => setTab(id)}>
                {t(key)}
              </button>
            ))}
          </div>
          {tab === "hud" && (
            <div className="crosshair-presets" role="radiogroup" aria-label={t("record.preview.crosshairColors")}>
              <span className="set-row-title">{t("record.preview.crosshair")}</span>
              <button type="button" role="radio" aria-checked={crosshairPreset === null} className={crosshairPreset === null ? "segment-active" : ""} onClick={() => setCrosshair(null)}>
                {t("record.preview.game")}
              </button>
              {CROSSHAIR_PRESETS.map((c) => (
                <button
                  type="button"
                  role="radio"
                  key={c.id}
                  aria-checked={crosshairPreset === c.id}
                  className={crosshairPreset === c.id ? "segment-active" : ""}
                  title={c.id === "none" ? t("record.preview.hideCrosshair") : t("record.preview.colorCrosshair", { color: t(`record.preview.crosshair.${c.id}`) })}
                  onClick={() => setCrosshair(c.id)}
                >
                  <span className="swatch" style={{ background: c.color }} /> {t(`record.preview.crosshair.${c.id}`)}
                </button>
              ))}
            </div>
          )}
          <div className="hud-option-panel">{controls(tab)}</div>
        </div>
      </div>
      <aside className="hud-side">
        {editing ? (
          <div className="hud-inspector" data-testid="hud-inspector">
            <label className="field">
              <span>{t("record.preview.component")}</span>
              <select value={selected} onChange={(e) => setSelected(e.target.value as ElementName)}>
                {elements.map((e) => (
                  <option key={e} value={e}>
                    {t(e === "scoreboard" ? "record.preview.scoreboard" : `record.preview.element.${e}`)}
                    {currentPlacement(e, layoutSettings, layout, geometry, true).hidden ? ` (${t("record.preview.hidden")})` : ""}
                  </option>
                ))}
              </select>
            </label>
            <label className="field">
              <span>
                {t("record.preview.size")} {Math.round(selPlacement.scale * 100)}%
              </span>
              <input type="range" min={0.5} max={1.75} step={0.05} value={selPlacement.scale} onChange={(e) => setPlacement(selected, { scale: Number(e.target.value) })} />
            </label>
            <div className="field-inline">
              <label className="field">
                X
                <input type="number" value={Math.round(selPlacement.x)} onChange={(e) => setPlacement(selected, { x: Number(e.target.value) })} />
              </label>
              <label className="field">
                Y
                <input type="number" value={Math.round(selPlacement.y)} onChange={(e) => setPlacement(selected, { y: Number(e.target.value) })} />
              </label>
            </div>
            <div className="field-inline">
              <Button size="sm" variant="secondary" onClick={() => setPlacement(selected, { hidden: !selPlacement.hidden })}>
                {selPlacement.hidden ? <Eye size={14} /> : <EyeOff size={14} />} {t(selPlacement.hidden ? "record.preview.show" : "record.preview.hide")}
              </Button>
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  const next = { ...layout };
                  delete next[selected];
                  commit(next);
                }}
              >
                <RotateCcw size={14} /> {t("record.preview.reset")}
              </Button>
            </div>
            <Button
              size="sm"
              variant="ghost"
              onClick={() => {
                const hasPreset = anyhud?.crosshairPreset !== undefined && anyhud?.crosshairPreset !== null;
                onAnyHudChange({ version: 2, coordinateSpace: anyhud?.coordinateSpace ?? "viewport", enabled: hasPreset, defaultVisible: true, components: {}, ...(hasPreset ? { crosshairPreset: anyhud!.crosshairPreset } : {}) });
              }}
            >
              {t("record.preview.resetAll")}
            </Button>
            {!selVisible && <p className="hint">{t(whyHidden)}</p>}
          </div>
        ) : (
          outputControls
        )}
      </aside>
      <ModalDialog open={skyOpen} onClose={() => setSkyOpen(false)} zIndex={170} maxWidth="4xl" fillHeight={false} title={t("record.preview.viewSky")} closeLabel={t("common.close")}>
        {catalog.loading ? (
          <p className="hint">{t("record.preview.loadingSky")}</p>
        ) : skyboxPreviewUrl(model.skyboxId, catalog.items) ? (
          <img className="sky-panorama" src={skyboxPreviewUrl(model.skyboxId, catalog.items)!} alt="" onError={() => setToast(t("record.preview.skyFailed"))} />
        ) : (
          <p className="hint">{t("record.preview.skyUnavailable")}</p>
        )}
      </ModalDialog>
    </div>
  );
}

