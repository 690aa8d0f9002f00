// Text settings used for the next text layer while no text overlay is selected.
export interface PendingTextSettings {
  style: string;
  text: string;
  font_family: string;
  font_file: string | null;
  font_size: number;
  font_weight: number;
  line_height: number;
  align: string;
  fill_color?: string | null;
}

export const DEFAULT_TEXT_SETTINGS: PendingTextSettings = Object.freeze({
  style: "clutch",
  text: "CLUTCH",
  font_family: "微软雅黑",
  font_file: null,
  font_size: 64,
  font_weight: 700,
  line_height: 1.2,
  align: "center",
}) as PendingTextSettings;

const HEX6 = /^#[0-9a-f]{6}$/i;
export const validHexColor = (v: unknown): string | null => (typeof v === "string" && HEX6.test(v) ? v.toLowerCase() : null);
