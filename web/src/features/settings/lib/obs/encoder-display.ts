// How OBS encoder ids read to the user and which of them run on a graphics card.
const UNSET_IDS = new Set(["", "none", "null", "stream"]);
const HARDWARE_WORDS = ["nvenc", "qsv", "amf", "amd"];

const normalise = (id: unknown) => (typeof id === "string" ? id.trim().toLowerCase() : "");

export function isEncoderSet(id: unknown): boolean {
  return !UNSET_IDS.has(normalise(id));
}

export function isHardwareEncoder(id: unknown): boolean {
  const lower = normalise(id);
  return HARDWARE_WORDS.some((w) => lower.includes(w));
}

function codecSuffix(lower: string): string {
  if (lower.includes("av1")) return "AV1";
  if (lower.includes("hevc") || lower.includes("h265")) return "HEVC";
  return "H.264";
}

export function encoderDisplayName(id: unknown, fallback = "Unknown"): string {
  if (!isEncoderSet(id)) return fallback;
  const raw = String(id);
  const lower = normalise(id);
  if (lower.includes("nvenc")) return `NVIDIA NVENC ${codecSuffix(lower)}`;
  if (lower.includes("qsv")) return `Intel QSV ${codecSuffix(lower)}`;
  if (lower.includes("amf") || lower.startsWith("amd")) return `AMD AMF ${codecSuffix(lower)}`;
  if (lower.includes("x264")) return "x264";
  return raw;
}
