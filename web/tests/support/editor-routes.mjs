// Test routes of the montage studio and the clip editor.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { sniplineAsset } from "./editor-fixtures.mjs";

const CLIP_WEBM = readFileSync(fileURLToPath(new URL("../fixtures/media/clip.webm", import.meta.url)));

export function editorRoutes(state) {
  const jobAt = (id) => {
    const job = state.montageExportJobs[id];
    if (!job) return null;
    const status = state.montageExportScript[Math.min(job.polls, state.montageExportScript.length - 1)];
    job.polls += 1;
    return { ...job.base, status, stage: status === "running" ? "concat" : status, progress: status === "done" ? 1 : 0.4 };
  };
  return [
    ["GET", /^\/api\/config\/ffmpeg-check$/, () => [200, state.ffmpegCheck]],
    ["POST", /^\/api\/recorded-clips\/purge-missing$/, () => [200, { purged: 0 }]],
    ["GET", /^\/api\/recorded-clips$/, () => [200, { items: state.recordedClips, total: state.recordedClips.length }]],
    ["DELETE", /^\/api\/recorded-clips\/(\d+)$/, ({ match }) => {
      state.recordedClips = state.recordedClips.filter((c) => c.id !== Number(match[1]));
      return [200, {}];
    }],
    ["POST", /^\/api\/recorded-clips\/batch-delete$/, ({ body }) => {
      const ids = (body?.ids ?? []).map(Number);
      const found = ids.filter((id) => state.recordedClips.some((c) => c.id === id));
      state.recordedClips = state.recordedClips.filter((c) => !found.includes(c.id));
      return [200, { deleted: found.map((id) => ({ id })), not_found: ids.filter((id) => !found.includes(id)) }];
    }],
    ["POST", /^\/api\/cs-data-radar\/candidates$/, () => [200, { candidates: state.radarCandidates }]],
    ["POST", /^\/api\/montage\/media-fps$/, ({ body }) => [200, { items: (body?.paths ?? []).map((path) => ({ path, fps: 60 })) }]],
    ["POST", /^\/api\/file-picker$/, () => [200, { path: state.pickedPath }]],
    ["POST", /^\/api\/open-folder$/, () => [200, {}]],
    ["GET", /^\/api\/montage\/projects$/, () => [200, { items: state.montageDrafts, total: state.montageDrafts.length }]],
    ["GET", /^\/api\/montage\/projects\/(\d+)$/, ({ match }) => {
      const draft = state.montageDrafts.find((d) => d.id === Number(match[1]));
      return draft ? [200, draft] : [404, { detail: "合辑项目不存在" }];
    }],
    ["DELETE", /^\/api\/montage\/projects\/(\d+)$/, ({ match }) => {
      state.montageDrafts = state.montageDrafts.filter((d) => d.id !== Number(match[1]));
      return [200, {}];
    }],
    ["POST", /^\/api\/montage\/projects$/, ({ body }) => {
      const id = body?.project_id ?? state.nextMontageId++;
      const draft = { id, name: body?.name, output_filename: body?.output_filename, clip_count: (body?.recorded_clip_ids ?? []).length, updated_at: "2026-12-01T09:00:00", has_bgm: Boolean(body?.bgm_path), body };
      state.montageDrafts = [draft, ...state.montageDrafts.filter((d) => d.id !== id)];
      return [200, { id, body }];
    }],
    ["POST", /^\/api\/montage\/export$/, ({ body }) => {
      const id = `m${state.nextMontageId++}`;
      state.montageExportJobs[id] = { polls: 0, base: { export_id: id, output_path: body?.output_path } };
      return [200, { export_id: id, status: "queued", stage: "queued", progress: 0 }];
    }],
    ["GET", /^\/api\/montage\/exports\/([\w-]+)$/, ({ match }) => {
      const job = jobAt(match[1]);
      return job ? [200, job] : [404, { detail: "not found" }];
    }],
    ["POST", /^\/api\/montage\/exports\/([\w-]+)\/cancel$/, ({ match }) => {
      const job = state.montageExportJobs[match[1]];
      if (!job) return [404, { detail: "not found" }];
      state.montageExportScript = ["cancelled"];
      job.polls = 0;
      return [200, { ...job.base, status: "cancelling", stage: "cancelling", progress: 0.4 }];
    }],
    ["GET", /^\/api\/montage\/exports$/, ({ query }) => {
      const offset = Number(query.get("offset") || 0);
      const limit = Number(query.get("limit") || 15);
      return [200, { items: state.montageExports.slice(offset, offset + limit), total: state.montageExports.length }];
    }],
    ["GET", /^\/api\/snipline\/projects$/, () => [200, { items: Object.values(state.sniplineProjects).map(({ id, name, updated_at }) => ({ id, name, updated_at })) }]],
    ["GET", /^\/api\/snipline\/projects\/(\d+)$/, ({ match }) => {
      const project = state.sniplineProjects[match[1]];
      return project ? [200, project] : [404, { detail: "project not found" }];
    }],
    ["POST", /^\/api\/snipline\/projects$/, ({ body }) => {
      const id = state.nextSniplineId++;
      state.sniplineProjects[id] = { id, name: body?.name, body: body?.body ?? { schema_version: 3 }, updated_at: "2026-12-01T09:00:00" };
      return [200, state.sniplineProjects[id]];
    }],
    ["GET", /^\/api\/snipline\/assets$/, () => [200, { items: state.sniplineAssets, total: state.sniplineAssets.length }]],
    ["POST", /^\/api\/snipline\/assets\/validate$/, () => [200, { items: state.sniplineUnavailable }]],
    ["POST", /^\/api\/snipline\/assets\/link$/, ({ body }) => {
      const items = (body?.paths ?? []).map((path) => {
        const name = String(path).split(/[\\/]/).pop();
        const ext = name.split(".").pop().toLowerCase();
        const kind = ["mp3", "wav", "m4a", "ogg"].includes(ext) ? "audio" : ["png", "jpg", "webp", "gif"].includes(ext) ? "image" : ["ttf", "otf", "woff2"].includes(ext) ? "font" : "video";
        return sniplineAsset(state.nextSniplineAssetId++, { name, kind, file_path: path });
      });
      state.sniplineAssets = [...state.sniplineAssets, ...items];
      return [200, { items }];
    }],
    ["POST", /^\/api\/snipline\/assets\/link-recording$/, ({ body }) => {
      const clip = state.recordedClips.find((c) => c.id === Number(body?.recording_id));
      if (!clip) return [404, { detail: "recording not found" }];
      const asset = sniplineAsset(state.nextSniplineAssetId++, { name: `clip_${clip.id}.mp4`, file_path: clip.output_path, duration_sec: clip.duration_sec, fps: clip.fps, origin_type: "quorvis_recording", origin_ref: clip.id, origin_metadata: clip });
      state.sniplineAssets = [...state.sniplineAssets, asset];
      return [200, asset];
    }],
    ["POST", /^\/api\/snipline\/assets\/(\d+)\/relink$/, ({ match, body }) => {
      const asset = state.sniplineAssets.find((a) => a.id === Number(match[1]));
      if (!asset) return [404, { detail: "asset not found" }];
      Object.assign(asset, { file_path: body?.path, source_status: "available" });
      return [200, asset];
    }],
    ["DELETE", /^\/api\/snipline\/assets\/(\d+)$/, ({ match }) => {
      state.sniplineAssets = state.sniplineAssets.filter((a) => a.id !== Number(match[1]));
      return [200, {}];
    }],
    ["GET", /^\/api\/snipline\/assets\/(\d+)\/metadata$/, ({ match }) => [200, state.sniplineAssets.find((a) => a.id === Number(match[1])) ?? {}]],
    ["GET", /^\/api\/snipline\/assets\/(\d+)\/stream$/, () => [200, CLIP_WEBM]],
    ["POST", /^\/api\/snipline\/assets\/(\d+)\/preview\/request$/, ({ match, body }) => {
      const index = Math.floor(Number(body?.time_sec ?? 0) / 4);
      return [200, { status: "ready", requested_segment: index, segment_start_sec: index * 4, segment_end_sec: index * 4 + 4, segment_url: `/api/snipline/assets/${match[1]}/segments/${index}.webm` }];
    }],
    ["GET", /^\/api\/snipline\/assets\/(\d+)\/segments\/(\d+)\.webm$/, () => [200, CLIP_WEBM]],
    ["GET", /^\/api\/snipline\/assets\/(\d+)\/preview\/audio$/, () => [200, CLIP_WEBM]],
    ["GET", /^\/api\/recorded-clips\/(\d+)\/stream$/, () => [200, CLIP_WEBM]],
    ["GET", /^\/api\/(snipline\/assets|recorded-clips)\/(\d+)\/waveform$/, ({ query }) => {
      const n = Number(query.get("buckets") || 64);
      return [200, { peaks: Array.from({ length: n }, (_, i) => Math.abs(Math.sin(i / 3))), start_sec: Number(query.get("start_sec") || 0), end_sec: Number(query.get("end_sec") || 3) }];
    }],
    ["PATCH", /^\/api\/recorded-clips\/(\d+)\/duration$/, () => [200, {}]],
    ["POST", /^\/api\/snipline\/export\/start$/, ({ body }) => {
      const id = `s${state.nextSniplineAssetId++}`;
      state.montageExportJobs[id] = { polls: 0, base: { export_id: id, output_path: body?.output_path } };
      return [200, { export_id: id, status: "queued", stage: "queued", progress: 0, output_path: body?.output_path }];
    }],
    ["GET", /^\/api\/snipline\/exports\/([\w-]+)$/, ({ match }) => {
      const job = jobAt(match[1]);
      return job ? [200, job] : [404, { detail: "not found" }];
    }],
    ["POST", /^\/api\/snipline\/exports\/([\w-]+)\/cancel$/, ({ match }) => {
      const job = state.montageExportJobs[match[1]];
      if (!job) return [404, { detail: "not found" }];
      state.montageExportScript = ["cancelled"];
      job.polls = 0;
      return [200, { ...job.base, status: "cancelling" }];
    }],
    ["GET", /^\/api\/snipline\/exports$/, () => [200, { items: state.sniplineExports, total: state.sniplineExports.length }]],
    ["POST", /^\/api\/config\/detect-encoder$/, () => [200, state.sniplineEncoder]],
    ["GET", /^\/api\/snipline\/presets$/, () => [200, { items: state.sniplinePresets }]],
    ["POST", /^\/api\/snipline\/presets\/(\d+)\/apply$/, ({ body }) => [200, { project_body: body?.project_body, warnings: state.sniplinePresetWarnings ?? [] }]],
    ["POST", /^\/api\/snipline\/projects\/batch-delete$/, ({ body }) => {
      const ids = (body?.ids ?? []).map(String);
      for (const id of ids) delete state.sniplineProjects[id];
      return [200, { deleted: ids.length }];
    }],
    ["DELETE", /^\/api\/snipline\/projects\/(\d+)$/, ({ match }) => {
      delete state.sniplineProjects[match[1]];
      return [200, {}];
    }],
    ["GET", /^\/api\/snipline\/proxy-cache$/, () => [200, { proxy_bytes: 1536, proxy_files: 3, orphan_bytes: 0, orphan_files: 0, proxy_required_assets: 1, resolution: 720 }]],
    ["GET", /^\/api\/snipline\/projects\/(\d+)\/snapshots$/, () => [200, { items: [] }]],
    ["PATCH", /^\/api\/snipline\/projects\/(\d+)$/, ({ match, body }) => {
      const project = state.sniplineProjects[match[1]];
      if (!project) return [404, { detail: "project not found" }];
      Object.assign(project, { name: body?.name, body: body?.body, updated_at: "2026-12-01T10:00:00" });
      return [200, project];
    }],
  ];
}
