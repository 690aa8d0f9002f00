// Round replays from the backend: the binary trajectory stream and, when the stream says
// they are still pending, the separately computed smoke and fire tracks.
import { apiClient } from "../../../../lib/api-client";
import { parseReplayBinary, type ReplayResult } from "../lib/binary-replay";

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
  if (data instanceof ArrayBuffer || ArrayBuffer.isView(data)) return parseReplayBinary(data as ArrayBuffer);
  if (data && typeof data === "object" && !Array.isArray(data)) return data as ReplayResult;
  throw new Error("回放二进制响应为空");
}

export async function fetchReplayEffects(body: ReplayRequestBody): Promise<Record<string, unknown>> {
  const response = await apiClient.post("demo/replay/effects", body);
  const data: unknown = response.data;
  return data && typeof data === "object" && !Array.isArray(data) ? (data as Record<string, unknown>) : {};
}
