// SubRip and WebVTT cues read from a subtitle file's text.
export interface SubtitleCue {
  index: number;
  start: number;
  end: number;
  text: string;
}

function parseTime(raw: string): number | null {
  const text = raw.trim().replace(",", ".");
  const m = /^(?:(\d+):)?(\d{1,2}):(\d{1,2})(?:\.(\d{1,3}))?$/.exec(text);
  if (!m) return null;
  const [, h, mm, ss, frac] = m;
  const minutes = Number(mm);
  const seconds = Number(ss);
  if (minutes > 59 || seconds > 59) return null;
  return Number(h ?? 0) * 3600 + minutes * 60 + seconds + Number((frac ?? "").padEnd(3, "0") || 0) / 1000;
}

const cleanText = (lines: string[]) =>
  lines
    .join("\n")
    .replace(/<[^>]*>/g, "")
    .replace(/\{\\[^}]*\}/g, "")
    .trim();

export function parseSubtitleCues(fileText: string): SubtitleCue[] {
  const lines = fileText.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n").split("\n");
  const cues: SubtitleCue[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i].trim();
    if (!line || /^webvtt$/i.test(line) || line.startsWith("NOTE")) {
      i += 1;
      continue;
    }
    if (/^\d+$/.test(line) && (lines[i + 1] ?? "").includes("-->")) {
      i += 1;
      continue;
    }
    if (!line.includes("-->")) {
      i += 1;
      continue;
    }
    const [left, right] = line.split("-->");
    const start = parseTime(left);
    const end = parseTime((right ?? "").trim().split(/\s+/)[0] ?? "");
    const body: string[] = [];
    i += 1;
    while (i < lines.length && lines[i].trim() !== "") {
      body.push(lines[i]);
      i += 1;
    }
    const text = cleanText(body);
    if (start !== null && end !== null && end > start && text) cues.push({ index: cues.length + 1, start, end, text });
  }
  return cues;
}
