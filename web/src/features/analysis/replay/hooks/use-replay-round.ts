// Which round the 2D replay shows. The round is computed while rendering: from the requested
// initial round, else the stored one, else the first, whenever the workspace or the request
// changes; a user's choice replaces it until then. The page hears of every change through
// `onRoundChange` and usually hands the same number back as the next initial round: that
// echo names the round already shown and changes nothing, so the two never chase each other.
import { useEffect, useEffectEvent, useRef, useState } from "react";
import { readStoredJson } from "../../../../lib/storage";
import type { ReplayRound } from "../lib/replay-types";

export interface SavedPosition {
  roundNumber: number;
  position: number;
}

export function pickRound(rounds: readonly ReplayRound[], initial: number | null, stored: number | null): number {
  const has = (n: number | null): n is number => n !== null && rounds.some((r) => r.round_number === n);
  if (has(initial)) return initial;
  if (has(stored)) return stored;
  return rounds[0]?.round_number ?? 1;
}

export function readSavedPosition(key: string, round: number): SavedPosition | null {
  const saved = readStoredJson(key, "session") as { roundNumber?: unknown; position?: unknown } | undefined;
  return saved && saved.roundNumber === round && typeof saved.position === "number" ? { roundNumber: round, position: saved.position } : null;
}

interface Selection {
  source: unknown;
  initial: number | null;
  round: number;
  // Counts the resets (new workspace, or a request for another round).
  epoch: number;
}

interface Options {
  source: unknown;
  rounds: readonly ReplayRound[];
  initialRound: number | null;
  storedRound: number | null;
  positionKey: string;
  onRoundChange: (round: number) => void;
}

export function useReplayRound({ source, rounds, initialRound, storedRound, positionKey, onRoundChange }: Options) {
  const [selection, setSelection] = useState<Selection>(() => ({ source, initial: initialRound, round: pickRound(rounds, initialRound, storedRound), epoch: 0 }));
  const shownOf = (n: number) => rounds.find((r) => r.round_number === n) ?? rounds[0];

  let current = selection;
  if (selection.source !== source || selection.initial !== initialRound) {
    const round = pickRound(rounds, initialRound, storedRound);
    const reset = selection.source !== source || shownOf(selection.round)?.round_number !== round;
    current = { source, initial: initialRound, round, epoch: reset ? selection.epoch + 1 : selection.epoch };
    setSelection(current);
  }
  const round: ReplayRound | undefined = shownOf(current.round);

  // The position saved when the tab was last left applies to the round picked at mount only;
  // a reset or a chosen round drops it, and the replay consumes it once installed.
  const [mountPosition] = useState(() => readSavedPosition(positionKey, selection.round));
  const savedPosition = useRef<SavedPosition | null>(mountPosition);
  useEffect(() => {
    if (current.epoch > 0) savedPosition.current = null;
  }, [current.epoch]);

  const notify = useEffectEvent((n: number) => onRoundChange(n));
  const shownNumber = round?.round_number;
  useEffect(() => {
    if (shownNumber !== undefined) notify(shownNumber);
  }, [shownNumber]);

  const chooseRound = (n: number) => {
    savedPosition.current = null;
    setSelection((s) => ({ ...s, round: n }));
  };
  return { round, epoch: current.epoch, chooseRound, savedPosition };
}
