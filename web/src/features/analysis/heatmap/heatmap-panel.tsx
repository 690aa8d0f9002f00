// The heatmap tab: one player's full-match density over the radar map, by mode, side and
// floor, with overlays of other matches on the same map and a PNG export.
import { Fragment, useEffect, useMemo, useRef, useState } from "react";
import { Download, Loader2, RotateCcw } from "lucide-react";
import { radarMapUrl } from "../../../lib/api-urls";
import { useLocaleStore } from "../../../lib/i18n/locale-store";
import { useT } from "../../../lib/i18n/use-t";
import type { RosterEntry } from "../../../lib/workspace-types";
import { useSessionState } from "../hooks/use-session-state";
import { displayNameOf, playerKeyOf } from "../lib/roster";
import type { NormalizedWorkspace } from "../overview/normalize-workspace";
import { fetchReplayBinary, type ReplayRequestBody } from "../replay/api/fetch-replay";
import { mapHasLayers, normalizeMapName, type MapTransform } from "../replay/lib/map-geometry";
import { replayCacheKey, useReplayCacheStore } from "../replay/stores/replay-cache-store";
import { buildHeatmap, heatPixels, mergeHeatmaps, MODES, type DensityGrid, type HeatmapResult, type Mode, type RoundBundle } from "./heatmap-build";
import { addOverlay, cachedHeatmap, overlaysFor, removeOverlay, storeHeatmap } from "./heatmap-stores";
import { formatApiError } from "../../../lib/api-error";

interface Props {
  workspace: NormalizedWorkspace;
  demoPath: string;
  demoRoster: RosterEntry[];
  selectedPlayerKey: string;
}

const MODE_KEYS: Record<Mode, string> = {
  movement: "analysis.heatmap.movement",
  combat: "analysis.heatmap.combat",
  kills: "analysis.heatmap.kills",
  deaths: "analysis.heatmap.deaths",
};
const BRUSH_KEYS = ["analysis.heatmap.brushFine", "analysis.heatmap.brushSmall", "analysis.heatmap.brushMedium", "analysis.heatmap.brushLarge", "analysis.heatmap.brushSoft"];
const HAS_CHINESE = /[\u4e00-\u9fff]/;

export function heatmapRoster(ws: NormalizedWorkspace, demoRoster: RosterEntry[]) {
  const source: Record<string, unknown>[] = (ws.players.length ? ws.players : demoRoster.map((e) => (typeof e === "string" ? { name: e } : e))) as Record<string, unknown>[];
  const half = Math.ceil(source.length / 2);
  return source
    .map((p, i) => {
      const teamNum = Number(p.team_number ?? p.team_num ?? p.team);
      const team: "a" | "b" = p.team_key === "a" || p.team_key === "b" ? p.team_key : teamNum === 2 ? "a" : teamNum === 3 ? "b" : i < half ? "a" : "b";
      return { key: playerKeyOf(p), display: displayNameOf(p), name: String(p.name ?? p.player_name ?? "").trim(), team };
    })
    .filter((p) => p.name && p.key);
}

const clampBrush = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? Math.min(4, Math.max(0, Math.round(v))) : 2);

export default function HeatmapPanel({ workspace: ws, demoPath, demoRoster, selectedPlayerKey }: Props) {
  const t = useT();
  const locale = useLocaleStore((s) => s.effectiveLocale);
  const mapName = normalizeMapName(ws.map_name);
  const base = `demo-heatmap:${encodeURIComponent(demoPath || String(ws.demo_fingerprint ?? "") || String(ws.map_name ?? ""))}`;
  const [mode, setMode] = useSessionState<Mode>(`${base}:mode`, "movement", (v) => MODES.includes(v as Mode));
  const [layer, setLayer] = useSessionState<"upper" | "lower">(`${base}:layer`, "upper", (v) => v === "upper" || v === "lower");
  const [side, setSide] = useSessionState<"all" | "CT" | "T">(`${base}:side`, "all", (v) => v === "all" || v === "CT" || v === "T");
  const [brushRaw, setBrush] = useSessionState<number>("demo-heatmap:brush-size", 2);
  const brush = clampBrush(brushRaw);
  const [overlayOn, setOverlayOn] = useSessionState<boolean>("demo-heatmap:overlay-enabled", false, (v) => typeof v === "boolean");
  const [retry, setRetry] = useState(0);
  const [, bumpOverlays] = useState(0);
  const [state, setState] = useState<{ status: "idle" | "loading" | "ready" | "error"; done: number; total: number; error: string; result: HeatmapResult | null }>({ status: "idle", done: 0, total: 0, error: "", result: null });
  const roster = useMemo(() => heatmapRoster(ws, demoRoster), [ws, demoRoster]);
  const teams = useMemo(() => new Map(roster.map((p) => [p.name.toLowerCase(), p.team])), [roster]);
  const first = roster[0];
  const jobs = useMemo(
    () =>
      ws.rounds
        .map((r) => {
          const start = Number(r.freeze_end_tick || r.start_tick);
          const end = Number(r.end_tick);
          if (!Number.isFinite(start) || !Number.isFinite(end) || end <= start) return null;
          const body: ReplayRequestBody = { path: demoPath, map_name: mapName, start_tick: start, end_tick: end, tick_rate: Number(ws.tick_rate) || 64, fps: 32, pov_player_name: first?.name ?? null, pov_steamid64: null };
          return { round: r, body, key: replayCacheKey({ path: demoPath, round: r.round_number, startTick: start, endTick: end, fps: 32 }) };
        })
        .filter((j): j is NonNullable<typeof j> => j !== null),
    [ws, demoPath, mapName, first],
  );
  // The map frame's revision too: a frame that grew since makes a cached result stale.
  const resultKey = ["v4", demoPath, String(ws.demo_fingerprint ?? ""), mapName, `rev${String((ws.map_transform as MapTransform | undefined)?.revision ?? "")}`, "f32", `brush${brush}`, `teams:${[...teams].map(([n, k]) => `${n}:${k}`).join(",")}`, ...jobs.map((j) => `${j.body.start_tick}-${j.body.end_tick}:${j.round.team_a_side}-${j.round.team_b_side}`)].join("|");

  useEffect(() => {
    if (!demoPath) return setState({ status: "error", done: 0, total: 0, error: t("analysis.heatmap.noPath"), result: null });
    if (!jobs.length) return setState({ status: "error", done: 0, total: 0, error: t("analysis.heatmap.noRounds"), result: null });
    const hit = cachedHeatmap(resultKey);
    if (hit) return setState({ status: "ready", done: jobs.length, total: jobs.length, error: "", result: hit });
    let live = true;
    setState({ status: "loading", done: 0, total: jobs.length, error: "", result: null });
    const bundles: (RoundBundle | null)[] = new Array(jobs.length).fill(null);
    let transform: MapTransform | null = null;
    let next = 0;
    let done = 0;
    const store = useReplayCacheStore.getState();
    const worker = async () => {
      while (live && next < jobs.length) {
        const i = next++;
        const job = jobs[i];
        const entry = store.getEntry(job.key);
        let frames: RoundBundle["frames"];
        let fps: number;
        if (entry?.status === "ready" && entry.frames) {
          frames = entry.frames;
          fps = entry.fps ?? 32;
          transform ??= entry.mapTransform as MapTransform | null;
        } else {
          const r = entry?.status === "loading" && entry.promise ? await entry.promise : await fetchReplayBinary(job.body);
          frames = Array.isArray(r.frames) ? r.frames : [];
          fps = Number(r.fps) || 32;
          transform ??= (r.map_transform as MapTransform) ?? null;
        }
        if (!live) return;
        bundles[i] = { round: job.round as RoundBundle["round"], frames, fps: Math.max(1, fps) };
        done += 1;
        setState((s) => ({ ...s, done }));
      }
    };
    Promise.all(Array.from({ length: Math.min(4, jobs.length) }, worker))
      .then(() => {
        if (!live) return;
        const tf = transform ?? (ws.map_transform as MapTransform | undefined) ?? null;
        if (!tf) return setState({ status: "error", done, total: jobs.length, error: t("analysis.heatmap.noTransform"), result: null });
        const result = buildHeatmap(bundles.filter((b): b is RoundBundle => b !== null), tf, mapHasLayers(mapName, tf), teams, brush)!;
        storeHeatmap(resultKey, result);
        setState({ status: "ready", done, total: jobs.length, error: "", result });
      })
      .catch((err) => {
        if (!live) return;
        const raw = formatApiError(err, t, "", { transportMessage: false });
        const text = raw && !(locale === "en" && HAS_CHINESE.test(raw)) ? raw : t("analysis.heatmap.failed");
        setState({ status: "error", done, total: jobs.length, error: text, result: null });
      });
    return () => {
      live = false;
    };
    // the result key names every input of the heat map (demo, rounds, teams, brush); the texts
    // and the locale only word a failure
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [resultKey, retry]);

  const overlayList = overlaysFor(mapName);
  const shown = useMemo(() => {
    if (!state.result) return null;
    return overlayOn && overlayList.length ? mergeHeatmaps([state.result, ...overlayList.map((o) => o.data)]) : state.result;
  }, [state.result, overlayOn, overlayList]);
  const player = roster.find((p) => p.key === selectedPlayerKey) ?? roster[0];
  const entry = player && shown ? shown.players[player.name.toLowerCase()] : undefined;
  const floorSet = entry ? (side === "all" ? entry : entry.sides[side]) : undefined;
  const floor = shown?.lower ? layer : "upper";
  const grid: DensityGrid | undefined = floorSet ? (floor === "lower" ? floorSet.lower : floorSet.upper)?.[mode] : undefined;
  const count = grid ? (mode === "movement" ? grid.sampleCount : grid.eventCount) : 0;

  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const c = canvas.current;
    const g = c?.getContext("2d");
    if (!c || !g) return;
    g.clearRect(0, 0, 256, 256);
    if (!grid || !count) return;
    g.putImageData(new ImageData(heatPixels(grid, 256) as Uint8ClampedArray<ArrayBuffer>, 256, 256), 0, 0);
  }, [grid, count]);

  const [zoom, setZoom] = useState({ z: 1, x: 0, y: 0 });
  const plane = useRef<HTMLDivElement>(null);
  const zoomBy = (zoomIn: boolean, ax = 0, ay = 0) =>
    setZoom((cur) => {
      const z = Math.min(4, Math.max(0.5, zoomIn ? cur.z * 1.2 : cur.z / 1.2));
      if (z <= 0.5) return { z, x: 0, y: 0 };
      const size = plane.current?.clientWidth ?? 512;
      const lim = (size * Math.abs(z - 1)) / 2;
      const clamp = (v: number) => Math.min(lim, Math.max(-lim, v));
      return { z, x: clamp(ax - (z / cur.z) * (ax - cur.x)), y: clamp(ay - (z / cur.z) * (ay - cur.y)) };
    });

  const exportPng = () => {
    if (!grid) return;
    const c = document.createElement("canvas");
    c.width = c.height = 1024;
    c.getContext("2d")!.putImageData(new ImageData(heatPixels(grid, 1024) as Uint8ClampedArray<ArrayBuffer>, 1024, 1024), 0, 0);
    const a = document.createElement("a");
    a.href = c.toDataURL("image/png");
    a.download = `heatmap-${mapName}-${mode}${overlayOn && overlayList.length ? "-overlay" : ""}.png`;
    a.click();
  };

  if (state.status === "error")
    return (
      <div className="empty-state" data-testid="heatmap-error">
        <p>{state.error}</p>
        <button type="button" className="btn btn-secondary btn-sm" onClick={() => setRetry((r) => r + 1)}>
          <RotateCcw size={14} /> {t("analysis.heatmap.retry")}
        </button>
      </div>
    );
  if (state.status !== "ready")
    return (
      <div className="view-loading" data-testid="heatmap-loading">
        <Loader2 className="spin" size={18} /> {t("analysis.heatmap.progress", { done: state.done, total: state.total })}
      </div>
    );

  const sideText = side === "all" ? "" : t("analysis.heatmap.onSide", { side });
  const roundsShown = side === "all" ? (shown?.roundCount ?? 0) : ws.rounds.filter((r) => (player?.team === "a" ? r.team_a_side : r.team_b_side) === side).length;
  const label = (player?.display || player?.name || "").toString();
  const modeFloor = (m: Mode) => (floorSet ? (floor === "lower" ? floorSet.lower : floorSet.upper)?.[m] : undefined);
  return (
    <div className="heatmap" data-testid="heatmap">
      <div className="heatmap-controls">
        <div className="segmented">
          {MODES.map((m) => (
            <button key={m} type="button" className={m === mode ? "btn-toggled" : ""} onClick={() => setMode(m)}>
              {t(MODE_KEYS[m])}
            </button>
          ))}
        </div>
        <div className="segmented">
          {(["all", "CT", "T"] as const).map((s) => (
            <button key={s} type="button" className={s === side ? "btn-toggled" : ""} onClick={() => setSide(s)}>
              {s === "all" ? t("analysis.heatmap.sideAll") : s}
            </button>
          ))}
        </div>
        {shown?.lower && (
          <div className="segmented">
            {(["upper", "lower"] as const).map((f) => (
              <button key={f} type="button" className={f === floor ? "btn-toggled" : ""} onClick={() => setLayer(f)}>
                {f === "upper" ? t("analysis.replay.floorUpper") : t("analysis.replay.floorLower")}
              </button>
            ))}
          </div>
        )}
        <label className="field-inline">
          {t("analysis.heatmap.brush")}
          <select value={brush} onChange={(e) => setBrush(Number(e.target.value))}>
            {BRUSH_KEYS.map((k, i) => (
              <option key={k} value={i}>
                {t(k)}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="btn btn-secondary btn-sm" disabled={!grid || !count} onClick={exportPng} data-testid="heatmap-export">
          <Download size={14} /> {t("analysis.heatmap.export")}
        </button>
      </div>
      <div className="heatmap-body">
        <div
          className="heatmap-map"
          ref={plane}
          onWheel={(e) => {
            const rect = plane.current!.getBoundingClientRect();
            zoomBy(e.deltaY < 0, e.clientX - rect.left - rect.width / 2, e.clientY - rect.top - rect.height / 2);
          }}
          onPointerDown={(e) => {
            if (e.button !== 0 || zoom.z === 1) return;
            const start = { x: e.clientX, y: e.clientY, zx: zoom.x, zy: zoom.y };
            const el = e.currentTarget;
            el.setPointerCapture(e.pointerId);
            const move = (ev: PointerEvent) => {
              const lim = (el.clientWidth * Math.abs(zoom.z - 1)) / 2;
              const clamp = (v: number) => Math.min(lim, Math.max(-lim, v));
              setZoom((z) => ({ ...z, x: clamp(start.zx + ev.clientX - start.x), y: clamp(start.zy + ev.clientY - start.y) }));
            };
            const up = () => {
              el.removeEventListener("pointermove", move);
              el.removeEventListener("pointerup", up);
            };
            el.addEventListener("pointermove", move);
            el.addEventListener("pointerup", up);
          }}
        >
          <div className="heatmap-plane" style={{ transform: `translate(${zoom.x}px, ${zoom.y}px) scale(${zoom.z})` }}>
            <img src={radarMapUrl(mapName, mapHasLayers(mapName, ws.map_transform as MapTransform) && floor === "lower" ? "lower" : undefined, (ws.map_transform as MapTransform | undefined)?.revision)} alt={t("analysis.replay.radarAlt", { map: mapName })} draggable={false} />
            <canvas ref={canvas} width={256} height={256} className="heatmap-layer" data-testid="heatmap-canvas" />
          </div>
          {(!grid || !count) && (
            <div className="replay-notice" data-testid="heatmap-nodata">
              {t("analysis.heatmap.noData", { player: label, side: sideText, mode: t(MODE_KEYS[mode]) })}
            </div>
          )}
          <div className="zoom-control">
            <button type="button" className="icon-button" onClick={() => zoomBy(false)}>
              −
            </button>
            <span className="mono">{`${Math.round(zoom.z * 100)}%`}</span>
            <button type="button" className="icon-button" onClick={() => zoomBy(true)}>
              +
            </button>
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => setZoom({ z: 1, x: 0, y: 0 })}>
              {t("analysis.replay.fit")}
            </button>
          </div>
        </div>
        <aside className="panel heatmap-side">
          <strong>{label}</strong>
          <p className="mono" data-testid="heatmap-stats">
            {/* the line breaks between its figures only, never between a number and its unit */}
            {t("analysis.heatmap.stats", { rounds: roundsShown, fights: modeFloor("combat")?.eventCount ?? 0, kills: modeFloor("kills")?.eventCount ?? 0, deaths: modeFloor("deaths")?.eventCount ?? 0 })
              .split(" · ")
              .map((part, i) => (
                <Fragment key={i}>
                  {i > 0 && " · "}
                  <span className="heatmap-stat">{part}</span>
                </Fragment>
              ))}
          </p>
          <p className="muted">{t("analysis.heatmap.samples", { n: count })}</p>
          <label className="field-inline">
            <input type="checkbox" checked={overlayOn} onChange={(e) => setOverlayOn(e.target.checked)} />
            {t("analysis.heatmap.overlay")}
          </label>
          <button
            type="button"
            className="btn btn-secondary btn-sm"
            disabled={!state.result}
            onClick={() => {
              addOverlay(mapName, { id: `${Date.now()}`, label: (demoPath.split(/[\\/]/).pop() || String(ws.demo_fingerprint ?? "") || mapName), roundCount: state.result!.roundCount, data: state.result! });
              bumpOverlays((n) => n + 1);
            }}
          >
            {t("analysis.heatmap.addCurrent")}
          </button>
          {overlayList.map((o) => (
            <div key={o.id} className="overlay-row">
              <span>{o.label}</span>
              <span className="mono muted">{`${o.roundCount}r`}</span>
              <button
                type="button"
                className="icon-button"
                aria-label={t("analysis.heatmap.removeOverlay")}
                onClick={() => {
                  removeOverlay(mapName, o.id);
                  bumpOverlays((n) => n + 1);
                }}
              >
                ×
              </button>
            </div>
          ))}
          {overlayList.length > 0 && (
            <button
              type="button"
              className="btn btn-ghost btn-sm"
              onClick={() => {
                removeOverlay(mapName);
                bumpOverlays((n) => n + 1);
              }}
            >
              {t("analysis.heatmap.clearOverlays")}
            </button>
          )}
        </aside>
      </div>
    </div>
  );
}
