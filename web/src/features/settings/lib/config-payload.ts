// The settings form model: the configuration with defaults filled in, the count of changed
// leaves against the saved copy, and edits addressed by dotted paths.
import { finiteOr } from "../../../lib/numbers";
export type Config = Record<string, unknown>;

const isPlain = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === "object" && !Array.isArray(v);
const text = (v: unknown, fallback = "") => (typeof v === "string" ? v : fallback);
const list = (v: unknown) => (Array.isArray(v) ? [...v] : []);
const bool = (v: unknown) => v === true;

export function buildConfigPayload(config: Config | null | undefined) {
  const c = config ?? {};
  const obs = isPlain(c.obs) ? c.obs : {};
  const llm = isPlain(c.llm) ? c.llm : {};
  const webhook = isPlain(c.webhook) ? c.webhook : {};
  return {
    ...c,
    cs2_path: text(c.cs2_path),
    ffmpeg_path: text(c.ffmpeg_path),
    montage_encoder: text(c.montage_encoder, "auto") || "auto",
    ai_mode: bool(c.ai_mode),
    obs_agent_auto_prepare: bool(c.obs_agent_auto_prepare),
    locale: text(c.locale, "auto") || "auto",
    demo_directory: text(c.demo_directory),
    demo_cache_directory: text(c.demo_cache_directory),
    demo_watch_paths: list(c.demo_watch_paths),
    expected_parse_players: list(c.expected_parse_players),
    steam_api_key: text(c.steam_api_key),
    steam_id64: text(c.steam_id64),
    steam_cdn_assets_enabled: c.steam_cdn_assets_enabled !== false,
    match_mode: text(c.match_mode, "premier") || "premier",
    match_count: finiteOr(c.match_count, 20),
    obs: {
      ...obs,
      host: text(obs.host, "localhost") || "localhost",
      port: finiteOr(obs.port, 4455),
      password: text(obs.password),
      obs_path: text(obs.obs_path),
    },
    llm: {
      ...llm,
      base_url: typeof llm.base_url === "string" && llm.base_url !== "" ? llm.base_url : null,
      model: text(llm.model),
      api_key: text(llm.api_key),
      provider: text(llm.provider),
    },
    webhook: {
      ...webhook,
      enabled: bool(webhook.enabled),
      url: text(webhook.url),
      events: list(webhook.events),
      provider: text(webhook.provider, "auto") || "auto",
      timeout_sec: finiteOr(webhook.timeout_sec, 8),
    },
  };
}

const jsonOf = (v: unknown) => JSON.stringify(v === undefined ? null : v);

function countLeaves(a: unknown, b: unknown): number {
  if (isPlain(a) && isPlain(b)) {
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    let n = 0;
    for (const k of keys) n += countLeaves(a[k], b[k]);
    return n;
  }
  return jsonOf(a) === jsonOf(b) ? 0 : 1;
}

export function changeCount(working: Config | null, saved: Config | null): number {
  if (!working || !saved) return 0;
  return countLeaves(buildConfigPayload(working), buildConfigPayload(saved));
}

// Sets a value at a dotted path, copying every object along the way.
export function setAtPath(config: Config, path: string, value: unknown): Config {
  const [head, ...rest] = path.split(".");
  if (rest.length === 0) return { ...config, [head]: value };
  const inner = isPlain(config[head]) ? (config[head] as Config) : {};
  return { ...config, [head]: setAtPath(inner, rest.join("."), value) };
}

export function getAtPath(config: Config | null, path: string): unknown {
  let cur: unknown = config;
  for (const part of path.split(".")) {
    if (!isPlain(cur)) return undefined;
    cur = cur[part];
  }
  return cur;
}

// After another page saved part of the configuration: every top-level key this page has not
// changed takes the backend's value in both copies; unsaved edits stay as they are.
export function rebaseUnchanged(working: Config, saved: Config, fresh: Config): { working: Config; saved: Config } {
  const nextWorking = { ...working };
  const nextSaved = { ...saved };
  for (const [key, value] of Object.entries(fresh)) {
    if (jsonOf(working[key]) !== jsonOf(saved[key])) continue;
    nextWorking[key] = value;
    nextSaved[key] = value;
  }
  return { working: nextWorking, saved: nextSaved };
}
