// The one HTTP client of the interface. Every request carries the language setting, and every
// answer leaves it as `unknown`: the API area modules (lib/api) read it into typed values once,
// at this boundary, so no page or view has to guess at a backend shape.
import axios, { type AxiosInstance, type AxiosRequestConfig } from "axios";
import { backendOrigin } from "./boot-env";

export const LOCALE_HEADER = "X-CS2-Quorvis-Locale";

let localeSource: () => string = () => "zh";

export function setLocaleSource(source: () => string): void {
  localeSource = source;
}

export interface ApiAnswer {
  data: unknown;
  status: number;
}

export interface ApiClient {
  defaults: AxiosInstance["defaults"];
  get(url: string, config?: AxiosRequestConfig): Promise<ApiAnswer>;
  delete(url: string, config?: AxiosRequestConfig): Promise<ApiAnswer>;
  post(url: string, body?: unknown, config?: AxiosRequestConfig): Promise<ApiAnswer>;
  put(url: string, body?: unknown, config?: AxiosRequestConfig): Promise<ApiAnswer>;
  patch(url: string, body?: unknown, config?: AxiosRequestConfig): Promise<ApiAnswer>;
}

const http = axios.create({ baseURL: `${backendOrigin}/api` });

http.interceptors.request.use((config) => {
  config.headers.set(LOCALE_HEADER, localeSource() || "zh");
  return config;
});

export const apiClient: ApiClient = http;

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
