// The user's per-clip choice for kills made after the attacker died; kept for the page's life.
import { create } from "zustand";

interface PosthumousChoices {
  choices: Record<string, "victim" | "skip">;
  choose: (key: string, mode: string) => void;
}

export const usePosthumousChoices = create<PosthumousChoices>((set) => ({
  choices: {},
  choose: (key, mode) => set((s) => ({ choices: { ...s.choices, [key]: mode === "victim" ? "victim" : "skip" } })),
}));
