// The settings page's working and saved copies of the configuration: loading, edits by
// dotted path, the change count, one save at a time and discard.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { apiClient } from "../../../lib/api-client";
import { readConfig } from "../../../lib/api/settings";
import { buildConfigPayload, changeCount, rebaseUnchanged, setAtPath, type Config } from "../lib/config-payload";
import { formatApiError } from "../../../lib/api-error";
import { useT } from "../../../lib/i18n/use-t";

export type MessageTone = "ok" | "warn" | "error";
export interface PageMessage {
  text: string;
  tone: MessageTone;
}

export const JUST_SAVED_MS = 2200;

export function useSettingsForm({ onSaved }: { onSaved: (payload: ReturnType<typeof buildConfigPayload>) => void }) {
  const t = useT();
  const [working, setWorking] = useState<Config | null>(null);
  const [saved, setSaved] = useState<Config | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadFailed, setLoadFailed] = useState(false);
  const [saving, setSaving] = useState(false);
  const [justSaved, setJustSaved] = useState(false);
  const [message, setMessage] = useState<PageMessage | null>(null);
  const savingRef = useRef(false);
  const workingRef = useRef<Config | null>(null);
  workingRef.current = working;
  const savedRef = useRef<Config | null>(null);
  savedRef.current = saved;
  const onSavedRef = useRef(onSaved);
  onSavedRef.current = onSaved;

  useEffect(() => {
    let alive = true;
    apiClient
      .get("config")
      .then(({ data }) => {
        if (!alive) return;
        const config = (data && typeof data === "object" ? data : {}) as Config;
        setWorking(config);
        setSaved(config);
      })
      .catch((error) => {
        console.warn("Loading the configuration failed", error);
        if (alive) setLoadFailed(true);
      })
      .finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (!justSaved) return;
    const timer = window.setTimeout(() => setJustSaved(false), JUST_SAVED_MS);
    return () => window.clearTimeout(timer);
  }, [justSaved]);

  const change = useCallback((path: string, value: unknown) => {
    setWorking((w) => (w ? setAtPath(w, path, value) : w));
    setMessage(null);
  }, []);

  // Sets a value in both copies, for values the backend already holds (migrations,
  // downloads, the language).
  const changeBoth = useCallback((path: string, value: unknown) => {
    setWorking((w) => (w ? setAtPath(w, path, value) : w));
    setSaved((s) => (s ? setAtPath(s, path, value) : s));
  }, []);

  const save = useCallback(async (): Promise<boolean> => {
    const current = workingRef.current;
    if (savingRef.current || !current) return false;
    savingRef.current = true;
    setSaving(true);
    const payload = buildConfigPayload(current);
    try {
      await apiClient.put("config", payload);
      onSavedRef.current(payload);
      setSaved(current);
      setJustSaved(true);
      return true;
    } catch (error) {
      setMessage({ text: formatApiError(error, t, "Save failed"), tone: "error" });
      return false;
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  }, [t]);

  // Another page saved part of the configuration (the embedded recording page): take what the
  // backend now holds wherever this page has no unsaved edit, so a later save keeps it.
  const rebase = useCallback(async () => {
    let fresh: Config;
    try {
      const { data } = await apiClient.get("config");
      fresh = readConfig(data) as Config;
    } catch (error) {
      console.warn("Reloading the configuration failed", error);
      return;
    }
    const w = workingRef.current;
    const s = savedRef.current;
    if (!w || !s) return;
    const next = rebaseUnchanged(w, s, fresh);
    setWorking(next.working);
    setSaved(next.saved);
  }, []);

  const discard = useCallback(() => {
    setWorking(saved);
    setMessage(null);
  }, [saved]);

  const changes = useMemo(() => changeCount(working, saved), [working, saved]);

  return { working, saved, loading, loadFailed, saving, justSaved, message, setMessage, changes, change, changeBoth, save, discard, rebase };
}

export type SettingsForm = ReturnType<typeof useSettingsForm>;
