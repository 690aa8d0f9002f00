// Test backend paths of the settings, guide, player configuration and match history pages,
// and their fixture state.
export function settingsState() {
  return {
    quickCheck: { obs_configured: true, cs2_path_ok: true, ffmpeg_ok: false, ai_key_ok: false },
    obsStatus: {
      obs_connected: true,
      monitor: { width: 2560, height: 1440 },
      video: { base_width: 1920, base_height: 1080, output_width: 2560, output_height: 1440 },
      scene: { dedicated_scene_exists: true, capture_source_exists: true, source_fit_to_canvas: true },
      recording: {
        output_mode: "Simple",
        encoder: "obs_x264",
        recommended_encoder: { id: "jim_nvenc", label: "NVIDIA NVENC H.264" },
        stream_encoder: "jim_nvenc",
        format: "fragmented_mp4",
        rec_quality: "HQ",
        output_path: "D:\\Recordings",
      },
    },
    configCheck: { connected: true, path_ok: true, error: "", restart_obs_required: false },
    calibrate: { changed: ["Canvas set to 2560×1440", "Format set to Hybrid MP4"], error: "", restart_obs_required: true },
    demoCache: { path: "C:\\Data\\demo-cache", default_path: "C:\\Data\\demo-cache", custom: false, file_count: 120, baseline_count: 30, total_bytes: 734003200, demo_cached: 25, demo_total: 30 },
    sniplineStorage: { path: "C:\\Data\\Snipline", default_path: "C:\\Data\\Snipline", size_bytes: 2147483648, custom: false },
    migrationJobs: [],
    replayCache: { path: "C:\\Data\\replays", files: 14, bytes: 52428800 },
    dataDir: { path: "C:\\Users\\me\\AppData\\Roaming\\CS2 Quorvis\\data", size_bytes: 1503238554, size_str: "1.4 GiB", logs_path: "C:\\Users\\me\\AppData\\Roaming\\CS2 Quorvis\\data\\logs" },
    ffmpeg: [{ phase: "idle" }],
    skyboxes: [
      ...["chroma_green", "chroma_blue", "cartoon10", "cartoon", "cartoon2", "cartoon3"].map((id) => ({ id, source: "builtin", display_name: "", preview_url: "", available: id !== "cartoon10" })),
      { id: "custom:0123456789abcdef0123456789abcdef", source: "custom", display_name: "<b>Night</b>", preview_url: "", available: true, material_original_name: "night.vmat_c", texture_original_name: "night.vtex_c", size_bytes: 5242880 },
    ],
    configBackup: { restore_required: false, backup_dir: "C:\\Data\\.cs2_config_backup" },
    matchHistory: matchHistoryAnswer(),
    customPlans: {},
  };
}

// 41 matches: every fifth a loss, every seventh a tie, one abandoned, one 30-round match.
export function matchHistoryAnswer(now = Date.now()) {
  const maps = ["de_mirage", "de_inferno", "de_nuke", "de_ancient"];
  const matches = Array.from({ length: 41 }, (_, i) => {
    const result = i === 3 ? "abandoned" : i % 7 === 6 ? "tie" : i % 5 === 4 ? "loss" : "win";
    const rounds = i === 1 ? Array.from({ length: 30 }, (_, r) => r % 2 === 0) : Array.from({ length: 12 }, (_, r) => r % 3 !== 0);
    return {
      match_id: String(3_000_000 + i),
      map: maps[i % maps.length],
      mode: i % 2 === 0 ? "premier" : "competitive",
      result,
      score_own: 13,
      score_opp: i % 13,
      duration_sec: 1800 + i * 30,
      played_at: new Date(now - i * 86_400_000 * 0.9).toISOString(),
      rounds,
      kills: 20 + (i % 9),
      deaths: 15 + (i % 5),
      assists: i % 6,
      headshot_pct: 40 + i,
      adr: 80 + i,
      mvp_count: i % 6,
      rating: 0.9 + (i % 5) * 0.1,
      ace_count: i === 0 ? 1 : 0,
      demo_url: `http://replay.example/730/${3_000_000 + i}.dem.bz2`,
      demo_expired: i > 8,
      demo_in_library: i === 2,
      demo_expires_at: new Date(now + (8 - i) * 86_400_000 + 3 * 3_600_000 + 60_000).toISOString(),
    };
  });
  return {
    player: { name: "<i>nova</i>", avatar: "", cs_rating: 19999, cs_rating_delta: -120, steam_id64: "76561198000000001" },
    stats_summary: { wins: 30, losses: 8, avg_kd: 1.24, headshot_pct: 51.4, avg_adr: 88.2, rating: 0.93 },
    matches,
  };
}

export function settingsRoutes(state) {
  const ffmpegNext = () => (state.ffmpeg.length > 1 ? state.ffmpeg.shift() : state.ffmpeg[0]);
  return [
    ["GET", /^\/api\/config\/data-dir-info$/, () => [200, state.dataDir]],
    ["POST", /^\/api\/config\/open-dir$/, () => [200, {}]],
    ["POST", /^\/api\/config\/detect-(cs2|obs|ffmpeg)$/, ({ match }) => [200, { [`${match[1]}_path`]: `C:\\Found\\${match[1]}.exe` }]],
    ["POST", /^\/api\/file-picker$/, () => [200, { path: "" }]],
    ["POST", /^\/api\/directory-picker$/, () => [200, { path: "E:\\Picked" }]],
    ["POST", /^\/api\/config\/test-webhook$/, ({ body }) => [200, body?.url?.includes("bad") ? { ok: false, detail: "HTTP 404 from webhook" } : { ok: true }]],
    ["GET", /^\/api\/demo-cache$/, () => [200, state.demoCache]],
    ["POST", /^\/api\/demo-cache\/migrate$/, ({ body }) => [200, { path: body.destination, moved: 120, db_updated: 25, unchanged: false }]],
    ["POST", /^\/api\/demo-cache\/clear$/, () => [200, { removed_files: 120, demos_invalidated: 25, protected_demos: 2 }]],
    ["GET", /^\/api\/snipline\/storage$/, () => [200, state.sniplineStorage]],
    ["POST", /^\/api\/snipline\/storage\/migrate$/, ({ body }) => [200, { job_id: "job-1", status: "queued", stage: "queued", progress: 0, copied_files: 0, total_files: 40, path: body.destination }]],
    ["GET", /^\/api\/snipline\/storage\/migrate\/([^/]+)$/, ({ match }) => [200, { job_id: match[1], ...(state.migrationJobs.length > 1 ? state.migrationJobs.shift() : state.migrationJobs[0] ?? { status: "done" }) }]],
    ["DELETE", /^\/api\/snipline\/storage\/migrate\/([^/]+)$/, ({ match }) => [200, { job_id: match[1], status: "cancelling", stage: "cancelling", progress: 0.5 }]],
    ["POST", /^\/api\/snipline\/proxy-cache\/clear$/, () => [200, { removed_files: 9, removed_bytes: 3145728 }]],
    ["GET", /^\/api\/demo\/replay\/cache$/, () => [200, state.replayCache]],
    ["DELETE", /^\/api\/demo\/replay\/cache$/, () => {
      const removed = state.replayCache.bytes;
      state.replayCache = { ...state.replayCache, files: 0, bytes: 0 };
      return [200, { cache: state.replayCache, removed_bytes: removed }];
    }],
    ["POST", /^\/api\/obs\/config-check$/, () => [200, state.configCheck]],
    ["GET", /^\/api\/obs-config\/status$/, () => [200, state.obsStatus]],
    ["POST", /^\/api\/obs-config\/calibrate$/, () => [200, state.calibrate]],
    ["POST", /^\/api\/open-folder$/, () => [200, {}]],
    ["GET", /^\/api\/config\/ffmpeg-download$/, () => [200, ffmpegNext()]],
    ["POST", /^\/api\/config\/ffmpeg-download$/, () => [200, ffmpegNext()]],
    ["GET", /^\/api\/game-resources\/skyboxes$/, () => [200, { items: state.skyboxes }]],
    ["POST", /^\/api\/game-resources\/skyboxes$/, ({ parts }) => {
      const name = parts.find((p) => p.name === "display_name")?.text ?? "";
      const item = { id: `custom:${"f".repeat(32)}`, source: "custom", display_name: name, preview_url: "", available: true, material_original_name: parts.find((p) => p.name === "material_file")?.filename, texture_original_name: parts.find((p) => p.name === "texture_file")?.filename, size_bytes: 1024 };
      state.skyboxes.push(item);
      return [200, item];
    }],
    ["PATCH", /^\/api\/game-resources\/skyboxes\/(.+)$/, ({ match, body }) => {
      const item = state.skyboxes.find((s) => s.id === decodeURIComponent(match[1]));
      if (!item) return [404, { detail: "Unknown sky material" }];
      item.display_name = body.display_name;
      return [200, item];
    }],
    ["DELETE", /^\/api\/game-resources\/skyboxes\/(.+)$/, ({ match }) => {
      const id = decodeURIComponent(match[1]);
      state.skyboxes = state.skyboxes.filter((s) => s.id !== id);
      return [200, { ok: true, recording_skybox_reset: id === state.config.recording_skybox }];
    }],
    ["GET", /^\/api\/match-history\/matches$/, () => [200, state.matchHistory]],
    ["POST", /^\/api\/match-history\/test-connection$/, ({ body }) => (body?.steam_api_key || state.config.steam_api_key ? [200, { name: "nova" }] : [400, { detail: "Steam Web API Key is missing" }])],
    ["POST", /^\/api\/match-history\/download$/, () => [200, { ok: true }]],
    ["POST", /^\/api\/cs2\/inspect$/, () => [200, { ok: true }]],
    ["GET", /^\/api\/demos\/(\d+)\/cosmetics\/custom-plan$/, ({ match }) => [200, state.customPlans[match[1]] ?? { plan: null, applied: false }]],
    ["POST", /^\/api\/demos\/(\d+)\/cosmetics\/custom-plan$/, ({ match, body }) => {
      const items = Object.entries(body?.replacements ?? {}).map(([slot_key, replacement]) => ({ slot_key, original: body.originals?.[slot_key] ?? null, replacement }));
      const plan = { items, player_loadout: body?.player_loadout ?? {}, player_loadout_originals: {} };
      state.customPlans[match[1]] = { plan, applied: true };
      return [200, { ok: true, partial: false, plan, succeeded: items.map((i) => ({ slot_key: i.slot_key })), failed: [] }];
    }],
    ["GET", /^\/api\/config-backup\/status$/, () => [200, state.configBackup]],
    ["POST", /^\/api\/config-backup\/restore$/, () => [200, { ok: true, code: "CONFIG_RESTORE_OK" }]],
    ["POST", /^\/api\/config-backup\/open-dir$/, () => [200, { ok: true, code: "", backup_dir: state.configBackup.backup_dir }]],
  ];
}
