// Fixture state of the test backend: library items of every status, rosters, analysis
// answers and cached results of the current and an older algorithm version.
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

function clips(playerName, count) {
  return Array.from({ length: count }, (_, i) => ({
    clip_id: i + 1,
    category: i === count - 1 ? "meme_death" : "highlight",
    kill_count: (i % 5) + 1,
    round: i + 1,
    title: `${playerName} round ${i + 1}`,
  }));
}

/** @returns {Record<string, any>} */
export function analysisAnswer(players, version = CURRENT_ALGORITHM, rounds = 24) {
  const meta = { map_name: "de_mirage", total_rounds: rounds, team_a_name: "Alpha", team_b_name: "Bravo" };
  return {
    players: Object.fromEntries(players.map((key, i) => [key, { clips: clips(key, 3 + i), match_meta: meta, timeline: [], round_timeline: [] }])),
    match_meta: meta,
    analysis_workspace: { version: 3, algorithm_version: version, rounds: Array.from({ length: rounds }, (_, i) => ({ round: i + 1 })) },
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
    recording_global_pacing: { lead_in_s: 2 },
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
    scanResult: { scanned: 42, discovered_count: 3 },
    nextUploadId: 5000,
    ...editorState(),
  };
}
