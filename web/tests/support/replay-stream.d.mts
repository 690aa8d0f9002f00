export const REPLAY_COLUMNS: string[];
export function sortedCompactJson(value: unknown): string;
export function encodeReplayStream(input: {
  sampleTicks: number[];
  rows: Record<string, unknown>[];
  metadata?: Record<string, unknown>;
}): Uint8Array;
