// The one HTTP client of the interface. Every request carries the language setting.
import axios from "axios";
import { backendOrigin } from "./boot-env";

export const LOCALE_HEADER = "X-CS2-Quorvis-Locale";

let localeSource: () => string = () => "zh";

export function setLocaleSource(source: () => string): void {
  localeSource = source;
}

export const apiClient = axios.create({ baseURL: `${backendOrigin}/api` });

apiClient.interceptors.request.use((config) => {
  config.headers.set(LOCALE_HEADER, localeSource() || "zh");
  return config;
});

// Time limits of the calls that set one; every other call waits without limit.
export const ANALYSIS_TIMEOUT_MS = 255_000;
export const RECORDING_PLAN_TIMEOUT_MS = 15_000;

// Runs a request under a page timer; when the limit passes the request is aborted and fails
// with the client's time-limit code "ECONNABORTED".
export async function withTimeLimit<T>(ms: number, run: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, ms);
  try {
    return await run(controller.signal);
  } catch (error) {
    if (timedOut) throw Object.assign(new Error(`timeout of ${ms}ms exceeded`), { code: "ECONNABORTED" });
    throw error;
  } finally {
    clearTimeout(timer);
  }
}
