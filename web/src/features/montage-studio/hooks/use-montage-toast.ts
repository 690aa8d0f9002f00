// The studio's toast: one line at a time, gone after TOAST_MS.
import { useCallback, useEffect, useState } from "react";

export const TOAST_MS = 3200;

export function useMontageToast() {
  const [toast, setToast] = useState<{ text: string; error: boolean } | null>(null);
  const showToast = useCallback((text: string, error = false) => setToast({ text, error }), []);
  useEffect(() => {
    if (!toast) return;
    const timer = window.setTimeout(() => setToast(null), TOAST_MS);
    return () => window.clearTimeout(timer);
  }, [toast]);
  const dismissToast = useCallback(() => setToast(null), []);
  return { toast, showToast, dismissToast };
}
