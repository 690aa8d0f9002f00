// Where the bomb is at a tick: carried, dropped, planted, defused or exploded.
import { radarProjectClamped, type MapTransform, type Point } from "./map-geometry";
import { cleanText } from "./replay-text";
import type { ReplayEvent } from "./replay-types";

export interface BombState {
  carrier: string;
  status: "carried" | "dropped" | "planted" | "defused" | "exploded" | "unknown";
  position: Point | null;
  site: string;
  z: number | null;
}

export function bombStateAt(
  events: ReplayEvent[],
  tick: number,
  players: { name?: string; is_alive?: boolean; has_c4?: boolean }[],
  initialCarrier: unknown,
  transform: MapTransform | null,
): BombState {
  let carrier = cleanText(initialCarrier);
  const state: BombState = { carrier, status: carrier ? "carried" : "unknown", position: null, site: "", z: null };
  const ordered = [...events].sort((a, b) => (a.tick ?? 0) - (b.tick ?? 0));
  const placed = (e: ReplayEvent) => {
    state.position = radarProjectClamped({ x: e.x, y: e.y }, transform);
    state.z = typeof e.z === "number" ? e.z : null;
  };
  for (const e of ordered) {
    if ((e.tick ?? 0) > tick) break;
    switch (e.type) {
      case "bomb_pickup": {
        const actor = cleanText(e.actor);
        carrier = actor;
        if (actor) state.status = "carried";
        state.position = null;
        state.z = null;
        break;
      }
      case "bomb_drop":
        carrier = "";
        state.status = "dropped";
        placed(e);
        break;
      case "plant":
        carrier = "";
        state.status = "planted";
        state.site = cleanText(e.site);
        placed(e);
        break;
      case "defuse":
        state.status = "defused";
        break;
      case "explode":
        state.status = "exploded";
        break;
    }
  }
  if (state.status === "carried" && !carrier) {
    const holders = players.filter((p) => p.is_alive !== false && p.has_c4);
    if (holders.length === 1) carrier = holders[0].name ?? "";
  }
  state.carrier = state.status === "carried" ? carrier : "";
  return state;
}
