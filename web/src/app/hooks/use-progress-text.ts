import { useCallback, useState } from "react";
import type { ProgressOptions, ProgressSetter } from "../../lib/progress";

export function useProgressText() {
  const [state, setState] = useState<{ text: string; options: ProgressOptions | null }>({ text: "", options: null });
  const setProgressText = useCallback<ProgressSetter>((text, options) => {
    setState((prev) =>
      typeof text === "function" ? { text: text(prev.text), options: null } : { text, options: options ?? null },
    );
  }, []);
  return { progressText: state.text, progressOptions: state.options, setProgressText };
}
