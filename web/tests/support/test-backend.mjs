// Test backend: one Node HTTP server on 127.0.0.1 that serves the plain-browser build and
// the backend's /api on the same origin. It keeps fixture state, journals every request,
// takes per-test overrides (status, detail, delay, dropped connection) and scripts the
// library event stream. Later pages add their paths to `routes`.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";
import { analysisAnswer, defaultState, discoveredItem, playerKey, roster } from "./fixtures.mjs";
import { infernoTrack, maskSvg, radarSvg, replayStream, smokeTrack } from "./replay-fixtures.mjs";
import { settingsRoutes } from "./settings-routes.mjs";
import { parseMultipart } from "./multipart.mjs";
import { editorRoutes } from "./editor-routes.mjs";
import { montageRoutes } from "./montage-routes.mjs";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".webp": "image/webp",
  ".webm": "video/webm",
  ".otf": "font/otf",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
  ".json": "application/json",
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** @param {{ distDir?: string, state?: Record<string, any>, port?: number }} [options] */
export async function startTestBackend({ distDir, state = defaultState(), port = 0 } = {}) {
  const journal = [];
  const overrides = [];
  const sseClients = new Set();
  const waiters = [];

  const backend = {
    state,
    journal,
    // Requests no route answered: paths of the interface that the test backend lacks.
    unrouted: [],
    url: "",
    // Answer the next `times` matching requests differently: {status, detail, body, delay, drop}.
    override(method, pathPattern, behaviour) {
      const entry = { method: method.toUpperCase(), pattern: pathPattern, times: Infinity, ...behaviour };
      overrides.push(entry);
      return () => overrides.splice(overrides.indexOf(entry), 1);
    },
    clearOverrides() {
      overrides.length = 0;
    },
    requests(method, path) {
      return journal.filter((r) => r.method === method.toUpperCase() && (path instanceof RegExp ? path.test(r.path) : r.path === path));
    },
    // Resolves once a request matching the predicate has arrived.
    waitFor(predicate, timeoutMs = 10_000) {
      const found = journal.find(predicate);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const w = { predicate, resolve };
        waiters.push(w);
        setTimeout(() => {
          const i = waiters.indexOf(w);
          if (i !== -1) {
            waiters.splice(i, 1);
            reject(new Error("waitFor timed out"));
          }
        }, timeoutMs);
      });
    },
    sse: {
      get count() {
        return sseClients.size;
      },
      emit(event, data = "{}") {
        for (const res of sseClients) res.write(`event: ${event}\ndata: ${data}\n\n`);
      },
      dropAll() {
        for (const res of sseClients) res.destroy();
        sseClients.clear();
      },
    },
    close: () =>
      new Promise((resolve) => {
        backend.sse.dropAll();
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };

  const json = (res, status, body) => {
    res.writeHead(status, { "content-type": "application/json" });
    res.end(JSON.stringify(body));
  };
  const byId = (id) => state.library.find((d) => d.id === Number(id));

  const matches = (item, q, params) => {
    if (q && !`${item.filename} ${item.display_name} ${item.path}`.toLowerCase().includes(q.toLowerCase())) return false;
    const status = params.get("status");
    if (status) {
      const s = item.status === "parsed" ? "done" : ["running", "processing"].includes(item.status) ? "parsing" : item.status;
      if (s !== status) return false;
    }
    const map = params.get("map_name");
    if (map && item.map_name !== map) return false;
    return true;
  };

  const routes = [
    ["GET", /^\/api\/config$/, () => [200, state.config]],
    ["PUT", /^\/api\/config$/, ({ body }) => {
      Object.assign(state.config, body);
      return [200, state.config];
    }],
    ["GET", /^\/api\/config\/quick-check$/, () => [200, state.quickCheck ?? { ok: true, cs2_path: "C:\\CS2", obs_ready: true }]],
    ["POST", /^\/api\/config\/open-logs$/, () => [200, {}]],
    ["GET", /^\/api\/demos\/compact$/, ({ query }) => {
      const q = query.get("q") || "";
      const all = state.library.filter((i) => matches(i, q, query));
      const offset = Number(query.get("offset") || 0);
      const limit = Number(query.get("limit") || 12);
      return [200, { items: all.slice(offset, offset + limit), total: all.length }];
    }],
    ["GET", /^\/api\/demos\/ids$/, ({ query }) => {
      const all = state.library.filter((i) => matches(i, query.get("q") || "", query));
      const offset = Number(query.get("offset") || 0);
      const limit = Number(query.get("limit") || 1000);
      return [200, { ids: all.slice(offset, offset + limit).map((i) => i.id) }];
    }],
    ["GET", /^\/api\/demos\/discovered$/, ({ query }) => {
      const q = (query.get("q") || "").toLowerCase();
      const all = state.discovered.filter((d) => !q || d.filename.toLowerCase().includes(q));
      const offset = Number(query.get("offset") || 0);
      return [200, { items: all.slice(offset, offset + Number(query.get("limit") || 10)), total: all.length }];
    }],
    ["POST", /^\/api\/demos\/scan$/, () => [200, state.scanResult]],
    ["POST", /^\/api\/demos\/watch-path\/inspect$/, ({ body }) => {
      const path = String(body?.path ?? "");
      if (!path || path.includes("missing")) return [200, { valid: false, path, error: "Folder does not exist" }];
      return [200, { valid: true, path, demo_count: 12, zip_count: 2 }];
    }],
    ["POST", /^\/api\/demos\/batch-summary$/, ({ body }) => {
      const ids = Array.isArray(body?.ids) ? body.ids : [];
      const items = ids.map(byId).filter(Boolean);
      const failed = ids.filter((id) => !byId(id)).map((id) => ({ id, filename: `#${id}`, code: "DEMO_FILE_NOT_FOUND" }));
      return [200, { items, failed }];
    }],
    ["POST", /^\/api\/demos\/batch-ingest$/, ({ body }) => {
      const ids = Array.isArray(body?.demo_ids) ? body.demo_ids : [];
      const failed = ids
        .filter((id) => state.ingestFailures.has(id))
        .map((id) => ({ demo_id: id, filename: `found-${id}.dem`, error: "Demo header is damaged" }));
      const ok = ids.filter((id) => !state.ingestFailures.has(id));
      state.discovered = state.discovered.filter((d) => !ok.includes(d.id));
      return [200, { ingested: ok.length, failed }];
    }],
    ["POST", /^\/api\/reveal-file-in-explorer$/, () => [200, {}]],
    ["POST", /^\/api\/demos\/(\d+)\/analyze$/, ({ match, body }) => {
      const answer = state.analysisAnswers[match[1]] ?? analysisAnswer(body?.target_players ?? [], undefined, undefined, byId(match[1])?.players);
      return [200, answer];
    }],
    ["POST", /^\/api\/demo\/parse-multi$/, ({ body }) => [200, analysisAnswer(body?.target_players ?? [])]],
    ["POST", /^\/api\/demo\/open-local$/, ({ body }) => {
      const paths = Array.isArray(body?.paths) ? body.paths : [];
      const uploads = paths.map((p, i) => ({ filename: p.split(/[\\/]/).pop(), path: p, players: roster(100 + i) }));
      return [200, { uploads, failed: [] }];
    }],
    ["POST", /^\/api\/demo\/upload-multiple$/, ({ parts }) => {
      const files = parts.filter((p) => p.name === "files");
      const uploads = files.map((f, i) => ({ filename: f.filename, path: `C:\\Uploads\\${f.filename}`, players: roster(200 + i) }));
      return [200, { uploads, failed: [] }];
    }],
    ["POST", /^\/api\/demo\/review-clips$/, ({ body }) => [200, { clips: (body?.clips ?? []).map((c) => ({ ...c, ai_score: 7 })) }]],
    ["GET", /^\/api\/demos\/(\d+)\/players$/, ({ match }) => {
      const item = byId(match[1]);
      return item ? [200, { players: item.players, match_meta: { map_name: item.map_name, total_rounds: item.total_rounds } }] : [404, { detail: "Demo not found" }];
    }],
    ["PATCH", /^\/api\/demos\/(\d+)\/remark$/, ({ match, body }) => {
      const item = byId(match[1]);
      if (!item) return [404, { detail: "Demo not found" }];
      item.remark = String(body?.remark ?? "");
      return [200, { remark: item.remark }];
    }],
    ["GET", /^\/api\/demos\/(\d+)$/, ({ match }) => {
      const item = byId(match[1]);
      return item ? [200, item] : [404, { detail: "Demo not found" }];
    }],
    // Notices of the library page (none unless a test sets them); a dismissed one is gone.
    ["GET", /^\/api\/library\/notices$/, () => [200, { notices: state.libraryNotices ?? [] }]],
    ["POST", /^\/api\/library\/notices\/([^/]+)\/dismiss$/, ({ match }) => {
      state.libraryNotices = (state.libraryNotices ?? []).filter((n) => n.id !== decodeURIComponent(match[1]));
      return [200, { ok: true }];
    }],
    ["GET", /^\/api\/demos\/(\d+)\/remark$/, ({ match }) => {
      const item = byId(match[1]);
      return item ? [200, { remark: item.remark ?? "" }] : [404, { detail: "Demo not found" }];
    }],
    ["POST", /^\/api\/demo\/replay\/binary$/, ({ body }) => [200, replayStream(roster(1), body, state.replayOptions ?? {})]],
    ["POST", /^\/api\/demo\/replay\/effects$/, ({ body }) => {
      const round = Math.round(Number(body?.start_tick ?? 0) / 4000);
      return [200, { effect_tracks: [smokeTrack(round), infernoTrack(round)], effect_capabilities: { smoke_voxels: true, inferno_cells: true }, effect_warnings: [] }];
    }],
    ["GET", /^\/api\/demo\/radar-map\/([^/]*)$/, ({ match, query }) => [200, { svg: radarSvg(decodeURIComponent(match[1]), query.get("layer")) }]],
    ["GET", /^\/api\/demo\/utility-mask\/([^/]*)$/, () => [200, { svg: maskSvg() }]],
    // The backend keeps no avatars: an empty map, online assets off, unless a test sets them.
    ["GET", /^\/api\/steam\/player-avatars$/, () => [200, { avatars: state.playerAvatars ?? {}, enabled: state.playerAvatarsEnabled === true }]],
    ["POST", /^\/api\/demo\/tactical-coach$/, () => [200, state.coachReport]],
    ["POST", /^\/api\/demo\/recoil-pattern$/, () => [200, state.recoilReport]],
    ["DELETE", /^\/api\/demos\/(\d+)$/, ({ match }) => {
      const before = state.library.length;
      state.library = state.library.filter((d) => d.id !== Number(match[1]));
      return before === state.library.length ? [404, { detail: "Demo not found" }] : [200, {}];
    }],
    ...settingsRoutes(state),
    ...montageRoutes(state),
    ...editorRoutes(state),
    // Recording: batch, abort and plan previews (the player configuration backup, the OBS
    // check and the sky materials are settings paths).
    ["POST", /^\/api\/recording\/queue$/, ({ body }) => [
      200,
      (body?.requests ?? []).map((r, i) =>
        state.recordingResult
          ? { request_id: r.request_id, ...state.recordingResult(r, i) }
          : { request_id: r.request_id, success: true, recorded_clip_id: 900 + i, output_path: `C:\\Clips\\clip-${i + 1}.mp4`, recorded_clip_duration_sec: 6.5, recovery: { player_config_restore_state: "restored", player_config_checked_files: 3, player_config_restored_files: 3 } },
      ),
    ]],
    ["POST", /^\/api\/recording\/abort$/, () => [200, { status: "aborting" }]],
    ["POST", /^\/api\/recording\/plan$/, ({ body }) => [200, {
      tick_rate: 64,
      estimated_duration_sec: 18.5,
      active_segments: (body?.rounds?.length ? body.rounds : body?.events ?? []).map((e, i) => ({ perspective: "killer", round: e.round, start_tick: i * 640, end_tick: i * 640 + 512, anchor_ticks: [e.tick ?? 0] })),
    }]],
    ["PATCH", /^\/api\/recorded-clips\/(\d+)\/duration$/, () => [200, {}]],
    ["GET", /^\/api\/experimental\/pov\/status$/, () => [200, state.povStatus ?? { needs_restore: false, state: "clean", cs2_running: false }]],
    ["POST", /^\/api\/experimental\/pov\/restore$/, () => [200, { ok: true, restore: { verified: true, verification_mode: "strict" } }]],
    ["POST", /^\/api\/demo\/alias-roster$/, ({ body }) => [200, { players: roster(Number(body?.id) || 1) }]],
    // In-game playback with its restore session.
    ["GET", /^\/api\/demo\/playback\/preflight$/, () => [200, state.playbackPreflight ?? { cs2_path_configured: true, cs2_running: false, playback_active: false, recording_skybox: "cartoon3", skyboxes: [] }]],
    ["POST", /^\/api\/demos\/(\d+)\/play$/, () => [200, { session_id: "play-1" }]],
    ["POST", /^\/api\/demo\/play$/, () => [200, { session_id: "play-1" }]],
    ["GET", /^\/api\/demo\/playback\/status$/, () => [200, state.playbackStatus ?? { found: true, state: "completed", restore: { verified: true, verification_mode: "strict", byte_verified: true, gameinfo_restored: true, pov_vpk_removed: true } }]],
  ];

  function serveStatic(req, res, path) {
    if (!distDir) {
      res.writeHead(404).end();
      return;
    }
    const safe = normalize(decodeURIComponent(path)).replace(/^([/\\])+/, "");
    let file = join(distDir, safe);
    if (!file.startsWith(distDir + sep) && file !== distDir) {
      res.writeHead(403).end();
      return;
    }
    if (!existsSync(file) || statSync(file).isDirectory()) {
      if (extname(safe)) {
        res.writeHead(404).end();
        return;
      }
      file = join(distDir, "index.html");
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream", "cache-control": "no-store" });
    createReadStream(file).pipe(res);
  }

  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const raw = Buffer.concat(chunks);
    const contentType = req.headers["content-type"] || "";
    let body = null;
    let parts = [];
    if (contentType.includes("application/json") && raw.length) {
      try {
        body = JSON.parse(raw.toString());
      } catch {
        body = raw.toString();
      }
    } else if (contentType.includes("multipart/form-data")) {
      parts = parseMultipart(raw, contentType);
      body = parts;
    }
    const entry = {
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: req.headers,
      body,
      at: Date.now(),
    };
    if (url.pathname.startsWith("/api/")) {
      res.on("finish", () => (entry.doneAt = Date.now()));
      res.on("close", () => (entry.doneAt ??= Date.now()));
      journal.push(entry);
      for (const w of [...waiters]) {
        if (w.predicate(entry)) {
          waiters.splice(waiters.indexOf(w), 1);
          w.resolve(entry);
        }
      }
    }
    if (!url.pathname.startsWith("/api/")) {
      serveStatic(req, res, url.pathname);
      return;
    }

    const override = overrides.find(
      (o) => o.times > 0 && o.method === req.method && (o.pattern instanceof RegExp ? o.pattern.test(url.pathname) : o.pattern === url.pathname),
    );
    if (override) {
      override.times -= 1;
      if (override.delay) await sleep(override.delay);
      if (override.drop) {
        req.socket.destroy();
        return;
      }
      if (override.status !== undefined || override.body !== undefined || override.detail !== undefined) {
        const status = override.status ?? 200;
        const payload = override.body ?? (override.detail !== undefined ? { detail: override.detail } : {});
        json(res, status, typeof payload === "function" ? payload(entry) : payload);
        return;
      }
    }

    if (req.method === "GET" && url.pathname === "/api/demos/stream") {
      res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-store", connection: "keep-alive" });
      res.write(": connected\n\n");
      sseClients.add(res);
      req.on("close", () => sseClients.delete(res));
      return;
    }
    for (const [method, pattern, handler] of routes) {
      const match = req.method === method ? pattern.exec(url.pathname) : null;
      if (!match) continue;
      let answer;
      try {
        answer = handler({ match, body, query: url.searchParams, parts, entry });
      } catch (error) {
        // A request the fixtures cannot answer fails like a backend fault, not the whole server.
        json(res, 500, { detail: `Test route failed: ${error?.message ?? error}` });
        return;
      }
      const [status, payload] = answer;
      if (Buffer.isBuffer(payload)) {
        res.writeHead(status, { "content-type": "application/octet-stream" });
        res.end(payload);
      } else if (payload && typeof payload.svg === "string") {
        res.writeHead(status, { "content-type": "image/svg+xml", "access-control-allow-origin": "*" });
        res.end(payload.svg);
      } else json(res, status, payload);
      return;
    }
    backend.unrouted.push(`${req.method} ${url.pathname}`);
    json(res, 404, { detail: `No test route for ${req.method} ${url.pathname}` });
  });

  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  backend.url = `http://127.0.0.1:${server.address().port}`;
  backend.routes = routes;
  return backend;
}

export { analysisAnswer, defaultState, discoveredItem, playerKey, roster };
