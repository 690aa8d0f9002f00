// The centre panel of the 2D replay: radar image, smoke and fire areas, trails, kill lines,
// shots, grenades, the bomb, player markers and the kill feed, with a per-map camera.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { radarMapUrl } from "../../../../lib/api-urls";
import { useLocaleStore } from "../../../../lib/i18n/locale-store";
import { localizeItemName } from "../../../../lib/items/weapon-catalog";
import { useT } from "../../../../lib/i18n/use-t";
import { AreaEffectsLayer } from "../area-effects/area-effects-layer";
import type { EffectTrack } from "../area-effects/effect-layers";
import type { ReplayFrameView, ReplayPlayer } from "../lib/binary-replay";
import { bombStateAt } from "../lib/bomb-state";
import { interpolatedFrameAt } from "../lib/frame-sampling";
import { onMapFloor, radarProjectClamped, type MapTransform } from "../lib/map-geometry";
import { killLines, shortenPath, shotLines, visibleGrenades } from "../lib/map-overlays";
import type { PlayheadStore } from "../lib/playback-clock";
import { clampCamera, contentBox, fitCamera, zoomAround } from "../lib/replay-camera";
import type { ReplayEvent, ReplayRound } from "../lib/replay-types";
import { useReplayCamera } from "../hooks/use-replay-camera";
import { KillIcons } from "./kill-icons";
import { killerName, victimName } from "../../lib/killer-label";

export interface Layers {
  traces: boolean;
  kills: boolean;
  grenades: boolean;
  utilityAreas: boolean;
  shots: boolean;
}

interface Props {
  playhead: PlayheadStore;
  frames: readonly ReplayFrameView[];
  playing: boolean;
  frameIndex: number;
  stride: number;
  mapName: string;
  hasLayers: boolean;
  floor: string;
  transform: MapTransform | null;
  round: ReplayRound;
  events: ReplayEvent[];
  tickRate: number;
  roster: { name: string; team_key: "a" | "b" }[];
  labelMode: "number" | "id";
  layers: Layers;
  tracks: EffectTrack[];
  capabilities: Record<string, unknown> | null;
  floorSwitch?: React.ReactNode;
}

const CT_BLUE = "#38bdf8";
const T_AMBER = "#fbbf24";

const lower = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");

export function ReplayMapView(p: Props) {
  const t = useT();
  const locale = useLocaleStore((s) => s.effectiveLocale);
  const head = useSyncExternalStore(p.playhead.subscribe, p.playhead.getSnapshot);
  const panel = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ w: 0, h: 0 });
  const box = useMemo(() => contentBox(p.transform), [p.transform]);
  const { camera: cam, setCamera } = useReplayCamera(p.mapName, size, box);

  useEffect(() => {
    const el = panel.current;
    if (!el) return;
    const measure = () => setSize((s) => (s.w === el.clientWidth && s.h === el.clientHeight ? s : { w: el.clientWidth, h: el.clientHeight }));
    measure();
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => ro?.disconnect();
  }, []);

  const scale = cam.fitScale * cam.userZoom;
  const markerSize = (15.3 * 1.1) / Math.max(cam.fitScale, 0.05);

  // The frame shown at the playhead.
  const frames = p.frames;
  const sampleIndex = Math.min(Math.max(0, p.playing ? head.sampleIndex : p.frameIndex), Math.max(0, frames.length - 1));
  const sample = p.frames[sampleIndex];
  const shown = (p.stride === 1 ? interpolatedFrameAt(frames, p.playing ? head.position : p.frameIndex) : sample) ?? null;
  const players: ReplayPlayer[] = shown?.players ?? [];
  const L = sample?.tick ?? Number(p.round.freeze_end_tick ?? p.round.start_tick ?? 0);
  const R = p.frames.length ? p.frames[p.frames.length - 1].tick : Number(p.round.record_end_tick ?? p.round.end_tick ?? p.round.round_end_tick ?? 0);
  const rate = Math.max(1, p.tickRate);
  const teamSide = (k: "a" | "b") => (k === "a" ? p.round.team_a_side : p.round.team_b_side);
  const colourOfKey = (k: "a" | "b") => {
    const side = teamSide(k) ?? (k === "a" ? "CT" : "T");
    return side === "CT" ? CT_BLUE : T_AMBER;
  };
  const rosterKey = (name: unknown, team?: string): "a" | "b" => {
    const hit = p.roster.find((r) => lower(r.name) === lower(name));
    if (hit) return hit.team_key;
    return team && team === p.round.team_a_side ? "a" : "b";
  };
  const slotOf = (name: string) => {
    const a = p.roster.filter((r) => r.team_key === "a");
    const b = p.roster.filter((r) => r.team_key === "b");
    const ia = a.findIndex((r) => lower(r.name) === lower(name));
    if (ia !== -1 && ia < 5) return String(ia);
    const ib = b.findIndex((r) => lower(r.name) === lower(name));
    return ib !== -1 && ib < 5 ? String(ib + 5) : "?";
  };

  const frameList = p.frames;
  const derived = useMemo(() => {
    const floor = p.floor;
    const bomb = bombStateAt(p.events, L, players, p.round.bomb_initial_carrier, p.transform);
    const trails: { points: { x: number; y: number }[]; colour: string }[] = [];
    if (p.layers.traces && p.frames.length) {
      const cur = sampleIndex;
      const step = p.playing ? p.stride : 1;
      const byName = new Map<string, { x: number; y: number }[][]>();
      for (let i = Math.max(0, cur - 72); i <= cur; i += step) {
        for (const pl of p.frames[i].players) {
          if (!pl.name) continue;
          const segs = byName.get(pl.name) ?? [[]];
          const point = onMapFloor(pl, p.transform, floor) ? radarProjectClamped(pl, p.transform) : null;
          if (point) segs[segs.length - 1].push(point);
          else if (segs[segs.length - 1].length) segs.push([]);
          byName.set(pl.name, segs);
        }
      }
      for (const [name, segs] of byName) {
        const k = p.roster.find((r) => r.name === name)?.team_key ?? "a";
        for (const s of segs) if (s.length >= 2) trails.push({ points: s, colour: colourOfKey(k) });
      }
    }
    const kills = p.layers.kills ? killLines(p.events, frameList, L, rate, p.transform, floor) : [];
    const roundShots = Array.isArray(p.round.shots) && p.round.shots.length ? p.round.shots : p.frames.flatMap((f) => (f.shots ?? []) as Record<string, unknown>[]);
    const shots = p.layers.shots ? shotLines(roundShots, frameList, L, rate, p.transform, floor) : [];
    const grenades = p.layers.grenades ? visibleGrenades(p.events, { frames: frameList, tick: L, tickRate: rate, hideTick: R, transform: p.transform, floor }) : [];
    const feed = p.events.filter((e) => e.type === "kill" && L - Number(e.tick ?? 0) >= 0 && L - Number(e.tick ?? 0) <= 7 * rate).slice(-5).reverse();
    return { bomb, trails, kills, shots, grenades, feed };
    // the overlays change per sample: the interpolated players between two samples would redo
    // this work at every animation frame for the same picture
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [L, sampleIndex, p.frames, p.events, p.layers, p.floor, p.transform, p.playing, p.stride, p.roster, p.round, p.tickRate]);

  const areasDrawSmoke = p.layers.utilityAreas && p.capabilities?.smoke_voxels !== false && p.tracks.some((tr) => tr.type === "smoke" && (tr.samples?.length ?? 0) > 0) && Boolean(p.capabilities?.smoke_voxels);
  const areasDrawFire = p.layers.utilityAreas && Boolean(p.capabilities?.inferno_cells) && p.tracks.some((tr) => tr.type === "inferno" && (tr.samples?.length ?? 0) > 0);
  const layerLabel = p.hasLayers ? (p.floor === "lower" ? t("analysis.replay.floorLower") : t("analysis.replay.floorUpper")) : "";
  const alt = p.hasLayers ? t("analysis.replay.radarAltLayer", { map: p.mapName, layer: layerLabel }) : t("analysis.replay.radarAlt", { map: p.mapName });

  const onWheel = (e: React.WheelEvent) => {
    const rect = panel.current?.getBoundingClientRect();
    if (!rect) return;
    setCamera(clampCamera(zoomAround(cam, e.clientX - rect.left, e.clientY - rect.top, e.deltaY < 0), size.w, size.h));
  };
  const onPointerDown = (e: React.PointerEvent) => {
    if (e.button !== 0 && e.button !== 1) return;
    if ((e.target as HTMLElement).closest("button, input, a, [data-no-pan]")) return;
    const el = e.currentTarget as HTMLElement;
    el.setPointerCapture(e.pointerId);
    let last = { x: e.clientX, y: e.clientY };
    let current = cam;
    const move = (ev: PointerEvent) => {
      current = clampCamera({ ...current, offsetX: current.offsetX + ev.clientX - last.x, offsetY: current.offsetY + ev.clientY - last.y }, size.w, size.h);
      last = { x: ev.clientX, y: ev.clientY };
      setCamera(current);
    };
    const up = () => {
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerup", up);
      el.removeEventListener("pointercancel", up);
    };
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerup", up);
    el.addEventListener("pointercancel", up);
  };
  const weaponText = (w: unknown) => (w ? String(localizeItemName(String(w), locale)) : "—");

  return (
    <div className="replay-map" ref={panel} data-testid="replay-map" onWheel={onWheel} onPointerDown={onPointerDown} onDoubleClick={() => setCamera(fitCamera(size.w, size.h, box))}>
      <div className="replay-plane" style={{ transform: `translate(${cam.offsetX}px, ${cam.offsetY}px) scale(${scale})` }}>
        <img className="replay-radar" src={radarMapUrl(p.mapName, p.hasLayers && p.floor === "lower" ? "lower" : undefined, p.transform?.revision)} alt={alt} draggable={false} />
        <AreaEffectsLayer
          tracks={p.tracks}
          currentTick={L}
          hideTick={R > 0 ? R : 0}
          tickRate={rate}
          transform={p.transform}
          mapName={p.mapName}
          floor={p.hasLayers ? p.floor : "upper"}
          enabled={p.layers.utilityAreas}
          capabilities={p.capabilities}
        />
        {p.transform && (
          <svg className="replay-vectors" viewBox="0 0 100 100" preserveAspectRatio="none">
            {derived.trails.map((tr, i) => (
              <polyline key={`t${i}`} points={tr.points.map((q) => `${q.x},${q.y}`).join(" ")} fill="none" stroke={tr.colour} strokeOpacity={0.58} strokeWidth={1.8} vectorEffect="non-scaling-stroke" />
            ))}
            {derived.kills.map((k, i) => (
              <g key={`k${i}`} opacity={k.opacity} data-testid="kill-line">
                <line x1={k.from.x} y1={k.from.y} x2={k.to.x} y2={k.to.y} stroke="#fb7185" strokeWidth={1.6} strokeDasharray="6 4" vectorEffect="non-scaling-stroke" />
                <circle cx={k.to.x} cy={k.to.y} r={1.2} fill="none" stroke="#fb7185" vectorEffect="non-scaling-stroke" />
                <path d={`M${k.to.x - 0.8} ${k.to.y - 0.8}L${k.to.x + 0.8} ${k.to.y + 0.8}M${k.to.x + 0.8} ${k.to.y - 0.8}L${k.to.x - 0.8} ${k.to.y + 0.8}`} stroke="#fb7185" vectorEffect="non-scaling-stroke" />
              </g>
            ))}
            {derived.shots.map((s, i) => (
              <line key={`s${i}`} x1={s.from.x} y1={s.from.y} x2={s.to.x} y2={s.to.y} stroke={s.ct ? "#bae6fd" : "#fde68a"} strokeWidth={1.8} strokeLinecap="round" vectorEffect="non-scaling-stroke" />
            ))}
            {derived.grenades
              .filter((g) => g.showTrajectory)
              .flatMap((g, i) =>
                g.renderedPath.map((seg, j) => {
                  const pts = shortenPath(seg, g.phase === "flight" ? 1.35 : 2.65);
                  return (
                    <polyline
                      key={`g${i}-${j}`}
                      points={pts.map((q) => `${q.x},${q.y}`).join(" ")}
                      fill="none"
                      stroke={colourOfKey(rosterKey(g.actor))}
                      strokeWidth={2.25}
                      strokeLinecap="round"
                      strokeLinejoin="round"
                      opacity={g.opacity}
                      vectorEffect="non-scaling-stroke"
                    />
                  );
                }),
              )}
          </svg>
        )}
        {derived.grenades.map((g, i) => {
          if (!g.position) return null;
          if (g.phase === "effect" && ((g.cls === "smoke" && areasDrawSmoke) || (g.cls === "fire" && areasDrawFire))) return null;
          const kindText = String(localizeItemName(String(g.kind ?? ""), locale) || g.kind || "");
          const titleBase = `${g.actor ?? ""} ${kindText}`.trim();
          const left = Math.max(0, g.duration - g.effectAge);
          const title = g.phase === "effect" && (g.cls === "smoke" || g.cls === "fire") ? t("analysis.replay.grenadeLeft", { title: titleBase, seconds: left.toFixed(1) }) : titleBase;
          const fraction = g.duration > 0 ? left / g.duration : 0;
          return (
            <div key={`gm${i}`} className={`grenade-marker grenade-${g.cls} grenade-${g.phase}`} title={title} data-testid="grenade-marker" style={{ left: `${g.position.x}%`, top: `${g.position.y}%`, opacity: g.opacity, width: markerSize, height: markerSize, color: colourOfKey(rosterKey(g.actor)) }}>
              {g.phase === "effect" && (g.cls === "smoke" || g.cls === "fire") ? (
                <>
                  <svg viewBox="0 0 36 36" className="grenade-ring">
                    <circle cx="18" cy="18" r="15" fill="none" stroke="currentColor" strokeOpacity={0.3} strokeWidth="3" />
                    <circle cx="18" cy="18" r="15" fill="none" stroke="currentColor" strokeWidth="3" strokeDasharray={`${(fraction * 94.2).toFixed(2)} 94.2`} transform="rotate(-90 18 18)" />
                  </svg>
                  <span className="grenade-seconds mono">{`${left.toFixed(1)}s`}</span>
                </>
              ) : null}
            </div>
          );
        })}
        {derived.bomb.position && ["dropped", "planted", "defused", "exploded"].includes(derived.bomb.status) && onMapFloor({ z: derived.bomb.z ?? undefined }, p.transform, p.floor) !== false && (
          <div
            className={`bomb-marker bomb-${derived.bomb.status}`}
            data-testid="bomb-marker"
            style={{ left: `${derived.bomb.position.x}%`, top: `${derived.bomb.position.y}%`, width: markerSize, height: markerSize }}
            title={
              derived.bomb.status === "planted"
                ? derived.bomb.site
                  ? t("analysis.replay.bombPlantedSite", { site: derived.bomb.site })
                  : t("analysis.replay.bombPlanted")
                : derived.bomb.status === "dropped"
                  ? t("analysis.replay.bombDropped")
                  : derived.bomb.status === "defused"
                    ? t("analysis.replay.bombDefused")
                    : t("analysis.replay.bombExploded")
            }
          >
            C4
          </div>
        )}
        {p.transform &&
          players.map((pl, i) => {
            if (!onMapFloor(pl, p.transform, p.hasLayers ? p.floor : "upper")) return null;
            const pos = radarProjectClamped(pl, p.transform);
            if (!pos) return null;
            const k = rosterKey(pl.name, pl.team);
            const carrier = derived.bomb.status === "carried" && derived.bomb.carrier !== "" && lower(derived.bomb.carrier) === lower(pl.name);
            const armour = pl.armor > 0 ? (pl.has_helmet ? t("analysis.replay.armorHelmet", { n: pl.armor }) : t("analysis.replay.armor", { n: pl.armor })) : t("analysis.replay.noArmor");
            const title = `${pl.name} · ${pl.health} HP · $${pl.money.toLocaleString("en-US")} · ${armour} · ${weaponText(pl.weapon)}${carrier ? " · C4" : ""}${pl.has_defuser ? ` · ${t("analysis.replay.defuseKit")}` : ""}`;
            return (
              <div
                key={`${pl.steamid64 ?? pl.name}-${i}`}
                className={`player-marker ${pl.is_alive ? "" : "player-marker-dead"}`}
                data-testid="player-marker"
                title={title}
                style={{ left: `${pos.x}%`, top: `${pos.y}%`, width: markerSize, height: markerSize, background: colourOfKey(k) }}
              >
                <span className="player-pointer" style={{ transform: `rotate(${90 - pl.yaw}deg)` }} />
                <span className="player-label" style={{ fontSize: Math.max(9, 10 / Math.max(cam.fitScale, 0.05)) }}>
                  {p.labelMode === "number" ? slotOf(pl.name) : pl.name.charAt(0).toUpperCase()}
                </span>
                {p.labelMode === "id" && <span className="player-fullname">{pl.name}</span>}
                {carrier && <span className="badge-c4">C4</span>}
                {pl.has_defuser && <span className="badge-kit">⚒</span>}
              </div>
            );
          })}
      </div>
      <div className="kill-feed" data-testid="kill-feed">
        {derived.feed.map((e, i) => (
          <div key={i} className="kill-feed-row">
            <span>{killerName(t, e)}</span>
            <KillIcons event={e} weaponName={String(localizeItemName(String(e.weapon ?? ""), locale))} weaponKey={String(e.weapon_key ?? "")} />
            <span>{victimName(t, e)}</span>
          </div>
        ))}
      </div>
      <div className="zoom-control" data-no-pan>
        {p.floorSwitch}
        <button type="button" className="icon-button" onClick={() => setCamera(clampCamera(zoomAround(cam, size.w / 2, size.h / 2, false), size.w, size.h))}>
          −
        </button>
        <span className="mono">{`${Math.round((cam.userZoom || 1) * 100)}%`}</span>
        <button type="button" className="icon-button" onClick={() => setCamera(clampCamera(zoomAround(cam, size.w / 2, size.h / 2, true), size.w, size.h))}>
          +
        </button>
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => setCamera(fitCamera(size.w, size.h, box))}>
          {t("analysis.replay.fit")}
        </button>
      </div>
    </div>
  );
}
