// Fixture state of the test backend: library items of every status, rosters, analysis
// answers and cached results of the current and an older algorithm version.
import { clipsFor, roundTimelineFor, workspaceFor } from "./replay-fixtures.mjs";
import { settingsState } from "./settings-routes.mjs";
import { editorState } from "./editor-fixtures.mjs";

export const CURRENT_ALGORITHM = "match-workspace-2026.11.07-posthumous-kills-v1";
export const OLDER_ALGORITHM = "match-workspace-2025.03.01-v0";

const MAPS = ["de_mirage", "de_inferno", "de_nuke", "de_ancient", "de_dust2", "de_anubis", "de_overpass", "de_train", "de_vertigo", "de_cache"];
const STATUSES = ["done", "loaded", "pending", "parsing", "running", "processing", "parsed", "error"];
const SOURCES = ["Faceit", "5E", "Perfect World", "Matchmaking", "ESL", "ESEA", "Blast", ""];

export function steamId(n) {
  return String(76561198000000000n + BigInt(n));
}

export function roster(seed) {
  const names = ["Nova", "Quill", "Ember", "Rook", "Sable", "Talon", "Vex", "Wren", "Onyx", "Pike"];
  return names.map((name, i) => ({
    name: `${name}${seed % 7 === 0 && i === 0 ? "<b>x</b>" : ""}`,
    team_number: i < 5 ? 2 : 3,
    steamid64: steamId(seed * 10 + i),
  }));
}

export function playerKey(p) {
  return `steamid:${p.steamid64}`;
}

/** @returns {Record<string, any>} */
export function analysisAnswer(players, version = CURRENT_ALGORITHM, rounds = 24, rosterEntries = roster(1)) {
  const meta = { map_name: "de_mirage", total_rounds: rounds, team_a_name: "Alpha", team_b_name: "Bravo" };
  const entryOf = (key, i) => rosterEntries.find((p) => playerKey(p) === key) ?? rosterEntries[i % rosterEntries.length];
  const nameOf = (key, i) => entryOf(key, i)?.name ?? key;
  // Each player's result names the recorded player the way the backend does: display name,
  // the player's slot in the roster and SteamID64.
  const playerMeta = (key, i) => ({ ...meta, target_player: nameOf(key, i), target_player_user_id: Math.max(0, rosterEntries.indexOf(entryOf(key, i))), target_steam_id: entryOf(key, i)?.steamid64 ?? null });
  return {
    players: Object.fromEntries(
      players.map((key, i) => [key, { clips: clipsFor(nameOf(key, i)), match_meta: playerMeta(key, i), timeline: [], round_timeline: roundTimelineFor(nameOf(key, i)) }]),
    ),
    match_meta: meta,
    analysis_workspace: { ...workspaceFor(rosterEntries, { rounds }), algorithm_version: version },
    has_player_keyboard_input: true,
  };
}

/** @returns {Record<string, any>} */
export function libraryItem(id, overrides = {}) {
  const players = roster(id);
  const status = STATUSES[id % STATUSES.length];
  const base = {
    id,
    filename: `match-${String(id).padStart(4, "0")}.dem`,
    display_name: id % 5 === 0 ? `Scrim #${id}` : "",
    path: `C:\\Demos\\match-${String(id).padStart(4, "0")}.dem`,
    status,
    error_msg: status === "error" ? "DEMO_ANALYSIS_TIMEOUT" : "",
    map_name: MAPS[id % MAPS.length],
    total_rounds: 18 + (id % 12),
    duration_mins: 30 + (id % 25),
    match_date: new Date(Date.UTC(2025, id % 12, 1 + (id % 27), 18)).toISOString(),
    parsed_at: status === "done" || status === "parsed" ? new Date(Date.UTC(2025, 10, 3 + (id % 20))).toISOString() : null,
    added_at: new Date(Date.UTC(2025, 11, 1 + (id % 28))).toISOString(),
    source: SOURCES[id % SOURCES.length],
    team_a_name: `Alpha ${id}`,
    team_b_name: `Bravo ${id}`,
    team_a_score: 13,
    team_b_score: id % 13,
    players,
    primary_target: "",
    analyzed_targets: [],
    analysis_index: null,
    has_player_keyboard_input: id % 2 === 0,
    remark: "",
    clip_count: status === "done" ? 4 + (id % 6) : 0,
    has_result: status === "done" || status === "parsed",
    file_size: 120_000_000 + id * 1000,
    four_k_count: id % 3,
    five_k_count: id % 4 === 0 ? 1 : 0,
  };
  return { ...base, ...overrides };
}

export function discoveredItem(id) {
  return {
    id,
    filename: `found-${id}.dem`,
    path: `D:\\Replays\\found-${id}.dem`,
    source: SOURCES[id % SOURCES.length],
    file_size: 90_000_000 + id * 12345,
    added_at: new Date(Date.UTC(2025, 11, 10)).toISOString(),
  };
}

export function defaultConfig() {
  return {
    locale: "auto",
    ai_mode: false,
    obs: { host: "localhost", port: 4455, password: "****secret", obs_path: "" },
    demo_watch_paths: ["C:\\Demos"],
    demo_watch_scan_depth: 2,
    expected_parse_players: ["Nova"],
    experimental: { pov_enabled: false },
    cs2_path: "",
    ffmpeg_path: "",
  };
}

// The default state: 30 library items of every status, 25 discovered demos.
/**
 * @param {{ libraryCount?: number, discoveredCount?: number }} [options]
 * @returns {Record<string, any>}
 */
export function defaultState({ libraryCount = 30, discoveredCount = 25 } = {}) {
  return {
    config: defaultConfig(),
    library: Array.from({ length: libraryCount }, (_, i) => libraryItem(i + 1)),
    discovered: Array.from({ length: discoveredCount }, (_, i) => discoveredItem(1000 + i)),
    ingestFailures: new Set(),
    analysisAnswers: {},
    replayOptions: {},
    coachReport: {
      map: "de_mirage",
      usage: { total_throws: 42, throws_with_trajectory: 37, rounds_used: 24, by_kind: { smoke: 18, flash: 12, he: 6, molotov: 5, decoy: 1 } },
      hot_zones: { smoke: [{ x: -300, y: -600, count: 9 }, { x: -1200, y: -200, count: 4 }], flash: [{ x: -500, y: -900, count: 6 }] },
      repeated_patterns: [{ actor: "Nova", kind: "smoke", times: 6, rounds: 6, x: -300, y: -600 }],
      insights: ["A 点烟雾覆盖稳定", "<b>not markup</b>"],
    },
    recoilReport: {
      total_shots: 640,
      spray_count: 58,
      weapons: {
        "AK-47": { sprays: 31, shots: 380, curve: [{ yaw: 0, pitch: 0, samples: 31 }, { yaw: 0.4, pitch: -2.1, samples: 30 }, { yaw: -0.8, pitch: -4.6, samples: 28 }, { yaw: 1.6, pitch: -6.8, samples: 22 }, { yaw: 12, pitch: -12, samples: 9 }] },
        "M4A1-S": { sprays: 27, shots: 260, curve: [{ yaw: 0, pitch: 0, samples: 27 }, { yaw: 0.2, pitch: -1.6, samples: 25 }] },
      },
    },
    scanResult: { scanned: 42, discovered_count: 3 },
    nextUploadId: 5000,
    ...settingsState(),
    ...editorState(),
  };
}
