// Test routes of the montage studio: the recording pool, drafts, exports and their history,
// player avatars and the statistics cards' portraits.
const IMAGE = (label) => ({ svg: `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="#334155"/><text x="32" y="38" font-size="12" text-anchor="middle" fill="#e2e8f0">${label}</text></svg>` });
const fileName = (v) => String(v ?? "").split(/[\\/]/).pop();

// Answers an export job's polls with the scripted statuses, the last one repeating.
export function exportJobPoller(state) {
  return (id) => {
    const job = state.montageExportJobs[id];
    if (!job) return null;
    const status = state.montageExportScript[Math.min(job.polls, state.montageExportScript.length - 1)];
    job.polls += 1;
    return { ...job.base, status, stage: status === "running" ? "concat" : status, progress: status === "done" ? 1 : 0.4 };
  };
}

export function montageRoutes(state) {
  const jobAt = exportJobPoller(state);
  const stored = (folder, part, prefix) => {
    const ext = (fileName(part?.filename).split(".").pop() || "png").toLowerCase();
    const name = `${prefix}-${state.nextMontageId++}.${ext}`;
    return { path: `C:\\Data\\${folder}\\${name}`, name };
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
    ["PATCH", /^\/api\/montage\/exports\/([\w-]+)$/, ({ match, body }) => {
      const row = state.montageExports.find((e) => String(e.id) === match[1]);
      if (!row) return [404, { detail: "export not found" }];
      row.name = String(body?.name ?? "").slice(0, 120);
      return [200, row];
    }],
    ["DELETE", /^\/api\/montage\/exports\/([\w-]+)$/, ({ match }) => {
      const before = state.montageExports.length;
      state.montageExports = state.montageExports.filter((e) => String(e.id) !== match[1]);
      return before === state.montageExports.length ? [404, { detail: "export not found" }] : [200, {}];
    }],
    ["POST", /^\/api\/montage\/exports\/batch-delete$/, ({ body }) => {
      const ids = (body?.ids ?? []).map(String);
      const found = ids.filter((id) => state.montageExports.some((e) => String(e.id) === id));
      state.montageExports = state.montageExports.filter((e) => !found.includes(String(e.id)));
      return [200, { deleted_ids: found, failed: ids.filter((id) => !found.includes(id)).map((id) => ({ id, error: "export not found" })) }];
    }],
    ["POST", /^\/api\/montage\/avatars$/, ({ parts }) => {
      const file = parts.find((p) => p.name === "file");
      if (!file) return [422, { detail: "file is required" }];
      const { path, name } = stored("montage\\avatars", file, "avatar");
      return [200, { path, url: `/api/montage/avatars/${name}` }];
    }],
    ["GET", /^\/api\/montage\/avatars\/([^/]+)$/, ({ match }) => [200, IMAGE(decodeURIComponent(match[1]).slice(0, 6))]],
    ["POST", /^\/api\/cs-data-radar\/portraits$/, ({ parts }) => {
      const file = parts.find((p) => p.name === "file");
      if (!file) return [422, { detail: "file is required" }];
      const { path, name } = stored("radar\\portraits", file, "portrait");
      return [200, { path, url: `/api/cs-data-radar/images/${name}` }];
    }],
    ["GET", /^\/api\/cs-data-radar\/images\/([^/]+)$/, ({ match }) => [200, IMAGE(decodeURIComponent(match[1]).slice(0, 6))]],
  ];
}
