// Round replays from the backend: the binary trajectory stream and, when the stream says
// they are still pending, the separately computed smoke and fire tracks.
import { apiClient } from "../../../../lib/api-client";
import { isRecord } from "../../../../lib/api/narrow";
import { readReplayEffects, readReplaySideData, type ReplayEffectsAnswer } from "../../../../lib/api/replay";
import { parseReplayBinary, type ReplayFrames, type ReplayResult } from "../lib/binary-replay";

export interface ReplayRequestBody {
  path: string;
  map_name: string;
  start_tick: number;
  end_tick: number;
  tick_rate: number;
  fps: number;
  pov_player_name: string | null;
  pov_steamid64: string | null;
}

// An error answer to a binary request arrives as bytes too: its JSON body is decoded so that
// callers can read the answer's detail.
function decodeErrorBody(error: unknown): never {
  const response = (error as { response?: { data?: unknown } })?.response;
  if (response && (response.data instanceof ArrayBuffer || ArrayBuffer.isView(response.data))) {
    try {
      response.data = JSON.parse(new TextDecoder().decode(response.data as ArrayBuffer));
    } catch {
      response.data = undefined;
    }
  }
  throw error;
}

export async function fetchReplayBinary(body: ReplayRequestBody): Promise<ReplayResult> {
  const response = await apiClient.post("demo/replay/binary", body, { responseType: "arraybuffer" }).catch(decodeErrorBody);
  const data: unknown = response.data;
  if (data instanceof ArrayBuffer || ArrayBuffer.isView(data)) return parseReplayBinary(data);
  // A replay answered as JSON (frames as plain records) instead of the binary stream.
  if (isRecord(data)) {
    const side = readReplaySideData(data);
    return { ...side, frames: (Array.isArray(data.frames) ? data.frames : []) as ReplayFrames, fps: Math.max(1, side.fps || 8) };
  }
  throw Object.assign(new Error("the replay answer was empty"), { translationKey: "analysis.replay.emptyAnswer" });
}

export async function fetchReplayEffects(body: ReplayRequestBody): Promise<ReplayEffectsAnswer> {
  const response = await apiClient.post("demo/replay/effects", body);
  return readReplayEffects(response.data);
}
