// A value kept as JSON in session storage under "cs2-session-" + key: read when the key
// changes, written on every change, removed when set to null or undefined.
import { useCallback, useEffect, useState } from "react";
import { readStoredJson, removeStored, writeStored } from "../../../lib/storage";
import { StorageKeys } from "../../../lib/storage-keys";

export function readSessionValue<T>(key: string, fallback: T, accept: (v: unknown) => boolean = () => true): T {
  const v = readStoredJson(StorageKeys.sessionPrefix + key, "session");
  return v === undefined || v === null || !accept(v) ? fallback : (v as T);
}

export function writeSessionValue(key: string, value: unknown): void {
  if (value === null || value === undefined) removeStored(StorageKeys.sessionPrefix + key, "session");
  else writeStored(StorageKeys.sessionPrefix + key, JSON.stringify(value), "session");
}

export function useSessionState<T>(key: string, fallback: T, accept?: (v: unknown) => boolean): [T, (next: T | ((prev: T) => T)) => void] {
  const [state, setState] = useState<{ key: string; value: T }>(() => ({ key, value: readSessionValue(key, fallback, accept) }));
  const current = state.key === key ? state.value : readSessionValue(key, fallback, accept);
  useEffect(() => {
    if (state.key !== key) setState({ key, value: readSessionValue(key, fallback, accept) });
    // fallback and accept are plain values of the caller
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  const set = useCallback(
    (next: T | ((prev: T) => T)) =>
      setState((s) => {
        const base = s.key === key ? s.value : readSessionValue(key, fallback, accept);
        const value = typeof next === "function" ? (next as (p: T) => T)(base) : next;
        writeSessionValue(key, value);
        return s.key === key && Object.is(s.value, value) ? s : { key, value };
      }),
    // as above: fallback and accept are plain values of the caller, the key alone names the value
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [key],
  );
  return [current, set];
}
