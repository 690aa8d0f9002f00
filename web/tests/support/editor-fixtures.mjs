// Fixture state of the montage studio and the clip editor.
export function recordedClip(id, overrides = {}) {
  const maps = ["de_mirage", "de_inferno", "de_nuke", "de_ancient"];
  const categories = ["highlight", "fail", "compilation", "highlight"];
  return {
    id,
    title: `Round ${id} ace`,
    category: categories[id % 4],
    map_name: maps[id % 4],
    player_name: id % 2 ? "Nova" : "Kite",
    target_steamid64: id % 2 ? "76561198000000001" : "76561198000000002",
    round: id,
    kill_count: (id % 5) + 1,
    duration_sec: 8 + id,
    fps: 60,
    output_path: `D:\\Recordings\\clip_${id}.mp4`,
    demo_filename: `match_${id}.dem`,
    created_at: `2026-11-0${(id % 9) + 1}T10:00:00`,
    ...overrides,
  };
}

export function editorState() {
  return {
    ffmpegCheck: { ok: true, tweenforge_available: true, tweenforge_sharpen_available: true, tweenforge_legacy_sharpen: false },
    recordedClips: [1, 2, 3, 4].map((id) => recordedClip(id)),
    radarCandidates: [{ key: "sid:76561198000000001", player_name: "Nova", steamid64: "76561198000000001", stats: { kills: 24, deaths: 15, rounds: 20, adr: 91.3, kast: 0.7 }, has_parse_data: true }],
    montageDrafts: [],
    montageExports: [],
    // Statuses the next polls of an export report, in order; the last one repeats.
    montageExportScript: ["running", "done"],
    montageExportJobs: {},
    nextMontageId: 300,
    pickedPath: "D:\\Music\\theme.mp3",
    sniplineProjects: {},
    nextSniplineId: 40,
    // Project assets of the clip editor and what the backend's checks answer.
    sniplineAssets: [],
    nextSniplineAssetId: 900,
    sniplineUnavailable: [],
    sniplineExports: [],
    sniplinePresets: [],
    // Snapshots per project id (with their bodies) and the preview proxy cache.
    sniplineSnapshots: {},
    sniplineProxyCache: { proxy_bytes: 1536, proxy_files: 3, orphan_bytes: 0, orphan_files: 0, proxy_required_assets: 1, resolution: 720 },
    sniplineEncoder: { selected: "h264_nvenc", hw: [{ codec: "h264_nvenc", probe_ok: true }, { codec: "h264_qsv", probe_ok: false }], libx264_available: true },
  };
}

// One linked asset as the backend lists it.
export function sniplineAsset(id, overrides = {}) {
  return {
    id,
    name: `clip_${id}.webm`,
    kind: "video",
    file_path: `D:\\Media\\clip_${id}.webm`,
    duration_sec: 3,
    width: 160,
    height: 90,
    fps: 30,
    has_audio: true,
    source_status: "available",
    ...overrides,
  };
}

// A project with a recording and a linked video on V1, a linked song on A1, one text overlay
// and one marker.
export function sniplineProjectBody(over = {}) {
  return {
    schema_version: 3,
    output: { width: 1920, height: 1080, fps: 60 },
    tracks: [
      {
        id: "v1",
        type: "video",
        label: "V1",
        clips: [
          { id: "c1", source_type: "recorded_clip", source_id: 1, timeline_start: 0, trim_in: 0, trim_out: 3, meta: { player_name: "Nova", map_name: "de_mirage", duration_sec: 3 } },
          { id: "c2", source_type: "file", source_id: null, file_path: "D:\\Media\\clip_901.webm", timeline_start: 9, trim_in: 0, trim_out: 3, meta: { asset_id: 901, name: "clip_901.webm", kind: "video", duration_sec: 3 } },
        ],
      },
      { id: "a1", type: "audio", label: "A1", clips: [{ id: "c3", source_type: "file", file_path: "D:\\Music\\theme.mp3", timeline_start: 4, trim_in: 0, trim_out: 3, meta: { asset_id: 902, name: "theme.mp3", kind: "audio", duration_sec: 3 } }] },
    ],
    overlays: [{ id: "o1", type: "text", timeline_start: 2, duration: 4, text: { content: "CLUTCH" }, transform: { x: 0.5, y: 0.3, width: 0.4, height: 0.2 }, meta: { overlay_track_id: "ot1" } }],
    markers: [{ id: "m1", time_sec: 4, label: "drop", color: "#38bdf8" }],
    ...over,
  };
}

// A project with one empty video row and one empty audio row.
export function emptySniplineBody(over = {}) {
  return {
    schema_version: 3,
    output: { width: 1920, height: 1080, fps: 60 },
    tracks: [
      { id: "v1", type: "video", label: "V1", clips: [] },
      { id: "a1", type: "audio", label: "A1", clips: [] },
    ],
    ...over,
  };
}
