// Fixture data of the analysis workspace for the browser tests: a 24-round match with kills,
// grenades and bomb events, round timelines and clips, generated round replays in the binary
// stream format, smoke and fire tracks, and simple SVG radar pictures and masks of our own.
import { encodeReplayStream } from "./replay-stream.mjs";

export const MIRAGE_TRANSFORM = { pos_x: -3230, pos_y: 1713, scale: 5, rotate: 0 };
export const NUKE_TRANSFORM = { pos_x: -3453, pos_y: 2887, scale: 7, lower_level_max_units: -495 };
const TICK_RATE = 64;

const hash = (s) => [...s].reduce((h, c) => (Math.imul(h, 31) + c.charCodeAt(0)) >>> 0, 7);

// Round n: ticks n×4000 … with the freeze end 1000 ticks in and 1600 ticks of play.
export function roundWindow(n) {
  const start = n * 4000;
  return { start_tick: start, freeze_end_tick: start + 1000, round_end_tick: start + 2600, end_tick: start + 2600, record_end_tick: start + 2700 };
}

export function workspaceFor(players, { rounds = 24, mapName = "de_mirage" } = {}) {
  const names = players.map((p) => p.name);
  const teamA = names.slice(0, 5);
  const teamB = names.slice(5, 10);
  const list = [];
  for (let n = 1; n <= rounds; n++) {
    const w = roundWindow(n);
    const aWins = n % 3 !== 0;
    const half = n <= 12;
    const killer = aWins ? teamA[n % 5] : teamB[n % 5];
    const victims = aWins ? teamB : teamA;
    const events = [
      { type: "kill", tick: w.freeze_end_tick + 300, actor: killer, target: victims[0], weapon: "ak47", is_headshot: n % 2 === 0, time_text: "1:30" },
      { type: "kill", tick: w.freeze_end_tick + 500, actor: killer, target: victims[1], weapon: "ak47", time_text: "1:27" },
      { type: "grenade", kind: "smoke", tick: w.freeze_end_tick + 200, actor: teamA[0], x: -300, y: -600, z: 0, time_text: "1:32" },
      { type: "grenade", kind: "molotov", tick: w.freeze_end_tick + 260, actor: teamB[1], x: -900, y: -1200, z: 0, time_text: "1:31" },
    ];
    if (n % 2 === 1) events.push({ type: "plant", tick: w.freeze_end_tick + 900, actor: half ? teamA[2] : teamB[2], site: n % 4 === 1 ? "A" : "B", x: -400, y: -2000, z: 0, time_text: "0:45" });
    list.push({
      round_number: n,
      ...w,
      winner_team_key: aWins ? "a" : "b",
      team_a_side: half ? "T" : "CT",
      team_b_side: half ? "CT" : "T",
      team_a_economy: n === 1 || n === 13 ? "pistol" : n % 5 === 0 ? "eco" : "full",
      team_b_economy: n === 1 || n === 13 ? "pistol" : "full",
      team_a_equipment_value: n % 5 === 0 ? 2000 : 22000,
      team_b_equipment_value: 24000,
      site: n % 2 === 1 ? (n % 4 === 1 ? "A" : "B") : "",
      headline: `${killer} 双杀帮助 ${aWins ? "A 队" : "B 队"} 拿下回合`,
      end_reason: n % 2 === 1 ? "TargetBombed" : "TerroristsWin",
      bomb_initial_carrier: half ? teamA[2] : teamB[2],
      events,
      special_events: n === 7 ? [{ type: "clutch", player: teamA[1], team_key: "a", opponents: 3, won: true }] : [],
    });
  }
  const stats = (i) => ({ kills: 10 + ((i * 7) % 13), deaths: 8 + ((i * 5) % 9), assists: i % 6, kd: 1.1, adr: 60 + i * 5, kast: 70, hs_percent: 40 + i, first_kills: i % 4, trade_kills: i % 3, awp_kills: i === 3 ? 6 : 0, utility_damage: 50 + i * 20 });
  return {
    version: 3,
    algorithm_version: "match-workspace-2026.11.07-posthumous-kills-v1",
    tick_rate: TICK_RATE,
    map_name: mapName,
    team_a_name: "Alpha",
    team_b_name: "Bravo",
    team_a_score: list.filter((r) => r.winner_team_key === "a").length,
    team_b_score: list.filter((r) => r.winner_team_key === "b").length,
    duration_mins: 38,
    summary: { total_rounds: rounds },
    map_transform: mapName === "de_nuke" ? NUKE_TRANSFORM : MIRAGE_TRANSFORM,
    demo_end_tick: (rounds + 1) * 4000,
    players: players.map((p, i) => ({ name: p.name, team_key: i < 5 ? "a" : "b", steam_id64: p.steamid64, ...stats(i) })),
    rounds: list,
  };
}

export function roundTimelineFor(player, rounds = 3) {
  return Array.from({ length: rounds }, (_, i) => {
    const n = i + 1;
    const w = roundWindow(n);
    return {
      round_number: n,
      result: n % 2 ? "win" : "loss",
      side: "T",
      score_text: `${n}:0`,
      player_stats: { kills: 2, deaths: 1, assists: 0, headshots: 1 },
      start_tick: w.start_tick,
      end_tick: w.end_tick,
      events: [
        { id: `k${n}a`, type: "kill", tick: w.freeze_end_tick + 300, time_text: "1:30", attacker_name: player, victim_name: "Rook", weapon_name: n === 2 ? "AWP" : "AK-47", weapon_key: n === 2 ? "awp" : "ak47", can_record: true, is_headshot: true },
        { id: `k${n}b`, type: "kill", tick: w.freeze_end_tick + 500, time_text: "1:27", attacker_name: player, victim_name: "Vex", weapon_name: "AK-47", weapon_key: "ak47", can_record: true, posthumous: n === 3, attacker_death_tick: w.freeze_end_tick + 450 },
        { id: `d${n}`, type: "death", tick: w.freeze_end_tick + 800, time_text: "1:20", attacker_name: "Onyx", victim_name: player, weapon_name: "M4A4", weapon_key: "m4a1", can_record: true },
      ].map((e) => ({ ...e, suggested_clip: { start_tick: e.tick - 384, end_tick: e.tick + 256 } })),
    };
  });
}

export function clipsFor(player) {
  return [
    { clip_id: 1, client_clip_uid: `${player}-c1`, category: "highlight", round: 3, round_won: true, score_own: 2, score_opp: 0, weapon_used: "AK-47", kill_count: 2, kill_ticks: [13300, 13500], victims: ["Rook", "Vex"], context_tags: ["双杀", "⚔️ 首杀"], title: "Double on A" },
    { clip_id: 2, client_clip_uid: `${player}-c2`, category: "highlight", round: 5, weapon_used: "AWP", kill_count: 1, kill_ticks: [21300], victims: ["Rook"], context_tags: ["🙈 盲狙"], title: "No-scope", posthumous_kills: [{ tick: 21300, attacker_death_tick: 21200, victim_name: "Rook", victim_steamid: "" }] },
    { clip_id: 3, client_clip_uid: `${player}-c3`, category: "fail", round: 6, killer_name: "Onyx", context_tags: ["摔死"], title: "Fell off" },
    { clip_id: 4, client_clip_uid: `${player}-c4`, category: "compilation", compilation_kind: "all_kills", context_tags: ["🔪 全部击杀", "12 段"], source_ticks: [[1, 2], [3, 4]], kill_count: 12, title: "All kills" },
    {
      clip_id: 5,
      client_clip_uid: `${player}-c5`,
      category: "compilation",
      compilation_kind: "freeze_to_death",
      context_tags: ["⏳ 回合合集"],
      title: "Rounds",
      freeze_to_death_round_windows: Array.from({ length: 24 }, (_, i) => ({ round: i + 1, freeze_end_tick: roundWindow(i + 1).freeze_end_tick, round_start_tick: roundWindow(i + 1).start_tick })),
    },
    { clip_id: 6, client_clip_uid: `${player}-c6`, category: "meme_death", title: "meme" },
  ];
}

// Player rows of one round, sampled at 32 frames per second.
export function replayRows(players, startTick, endTick) {
  const rows = [];
  const ticks = [];
  for (let tick = startTick; tick <= endTick; tick += 2) ticks.push(tick);
  for (const tick of ticks) {
    const t = (tick - startTick) / TICK_RATE;
    players.forEach((p, i) => {
      const a = i < 5;
      const angle = (i / 10) * Math.PI * 2 + t * 0.2;
      const alive = !(i === 5 && t > 5) && !(i === 6 && t > 8);
      rows.push({
        tick,
        steamid: BigInt(p.steamid64),
        name: p.name,
        team_num: a ? 2 : 3,
        X: -700 + Math.cos(angle) * (900 + i * 40),
        Y: -1000 + Math.sin(angle) * (700 + i * 30),
        Z: i % 3 === 0 ? -600 : 0,
        yaw: (angle * 180) / Math.PI + 90,
        health: alive ? Math.max(1, 100 - Math.floor(t * 3 * (i % 3))) : 0,
        armor: i % 2 ? 100 : 0,
        balance: 800 + i * 450,
        current_equip_value: 3700 + i * 100,
        is_alive: alive,
        has_helmet: i % 2 === 1,
        has_defuser: !a && i % 2 === 0,
        has_c4: i === 2,
        flash_duration: i === 4 && t > 2 && t < 4 ? 1.5 : 0,
        inventory: JSON.stringify(i === 0 ? ["weapon_ak47", "weapon_smokegrenade", "weapon_smokegrenade", "weapon_flashbang", "weapon_knife"] : a ? ["weapon_glock", "weapon_hegrenade"] : ["weapon_m4a1_silencer", "weapon_incgrenade"]),
        active_weapon: i === 0 ? "weapon_ak47" : a ? "weapon_glock" : "weapon_m4a1_silencer",
        player_color: i % 5,
      });
    });
  }
  return { rows, ticks };
}

export function smokeTrack(round) {
  const w = roundWindow(round);
  const start = w.freeze_end_tick + 200;
  const cells = (grow) => {
    const out = [];
    for (let dx = -grow; dx <= grow; dx++) for (let dy = -grow; dy <= grow; dy++) if (dx * dx + dy * dy <= grow * grow) out.push([-300 + dx * 20, -600 + dy * 20, 20, 1]);
    return out;
  };
  return {
    id: `smoke:${round}`,
    type: "smoke",
    side: "T",
    entity_id: 11,
    start_tick: start,
    end_tick: start + 18 * TICK_RATE,
    cell_size: 20,
    samples: [
      { tick: start, cell_size: 20, cells: cells(3) },
      { tick: start + 64, cell_size: 20, cells: cells(6) },
    ],
  };
}

export function infernoTrack(round) {
  const w = roundWindow(round);
  const start = w.freeze_end_tick + 260;
  const cells = [];
  for (let k = 0; k < 9; k++) cells.push([-900 + (k % 3) * 36, -1200 + Math.floor(k / 3) * 36, 0, 0.9]);
  return { id: `inferno:${round}`, type: "inferno", side: "CT", entity_id: 12, start_tick: start, end_tick: start + 7 * TICK_RATE, cell_size: 36, samples: [{ tick: start, cell_size: 36, cells }] };
}

export function replayStream(players, body, { effectsPending = true, cache = { frames: "parquet_binary_hit", effects: "pending", parsed: false } } = {}) {
  const { rows, ticks } = replayRows(players, body.start_tick, body.end_tick);
  const round = Math.round(body.start_tick / 4000);
  const transform = String(body.map_name).includes("nuke") ? NUKE_TRANSFORM : MIRAGE_TRANSFORM;
  return Buffer.from(
    encodeReplayStream({
      sampleTicks: ticks,
      rows,
      metadata: {
        fps: 32,
        map_transform: transform,
        effects_pending: effectsPending,
        cache,
        pov_player_name: body.pov_player_name,
        pov_steamid64: body.pov_steamid64,
        shots: [{ tick: roundWindow(round).freeze_end_tick + 300, shooter: players[round % 5].name, yaw: 30 }],
      },
    }),
  );
}

// A simple radar picture: floor tiles and walls drawn from the map name, 1024 × 1024.
export function radarSvg(name, layer) {
  let seed = hash(`${name}:${layer ?? "upper"}`);
  const rnd = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
  const rects = [];
  for (let i = 0; i < 26; i++) {
    const x = Math.floor(rnd() * 820) + 40;
    const y = Math.floor(rnd() * 820) + 40;
    rects.push(`<rect x="${x}" y="${y}" width="${Math.floor(rnd() * 200) + 60}" height="${Math.floor(rnd() * 160) + 50}" rx="6" fill="#1e293b" stroke="#334155" stroke-width="3"/>`);
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024" viewBox="0 0 1024 1024"><rect width="1024" height="1024" fill="#0b1220"/>${rects.join("")}<text x="512" y="990" text-anchor="middle" font-family="Arial" font-size="28" fill="#475569">${name}${layer ? ` · ${layer}` : ""}</text></svg>`;
}

export function maskSvg() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512"><rect width="512" height="512" fill="#fff"/><rect x="0" y="0" width="80" height="512" fill="#000"/></svg>`;
}
