import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { decodeGif, gifFrameIndexAt, lzwDecode } from "./gif-frames";

// A GIF from a logical description. Its LZW data holds every pixel as a literal code, with a
// clear code after every two, so the code size never grows.
interface TestFrame {
  left?: number;
  top?: number;
  width: number;
  height: number;
  // colour indices in display order, rows top to bottom
  indices: number[];
  delay?: number;
  disposal?: number;
  transparent?: number;
  interlaced?: boolean;
}
const COLOURS = [
  [0, 0, 0],
  [255, 0, 0],
  [0, 255, 0],
  [0, 0, 255],
];

function literalLzw(indices: number[]): number[] {
  const codes: number[] = [];
  indices.forEach((v, i) => {
    if (i % 2 === 0) codes.push(4);
    codes.push(v);
  });
  codes.push(5);
  const bytes: number[] = [];
  let acc = 0;
  let bits = 0;
  for (const c of codes) {
    acc |= c << bits;
    bits += 3;
    while (bits >= 8) {
      bytes.push(acc & 255);
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) bytes.push(acc & 255);
  return bytes;
}

function gif({ width, height, repeats = null, frames }: { width: number; height: number; repeats?: number | null; frames: TestFrame[] }): Uint8Array {
  const out: number[] = [..."GIF89a"].map((c) => c.charCodeAt(0));
  const u16 = (n: number) => out.push(n & 255, n >> 8);
  u16(width);
  u16(height);
  out.push(0x81, 0, 0, ...COLOURS.flat());
  if (repeats !== null) out.push(0x21, 0xff, 11, ..."NETSCAPE2.0".split("").map((c) => c.charCodeAt(0)), 3, 1, repeats & 255, repeats >> 8, 0);
  for (const f of frames) {
    const transparent = f.transparent ?? -1;
    out.push(0x21, 0xf9, 4, ((f.disposal ?? 0) << 2) | (transparent >= 0 ? 1 : 0));
    u16(f.delay ?? 10);
    out.push(Math.max(0, transparent), 0, 0x2c);
    [f.left ?? 0, f.top ?? 0, f.width, f.height].forEach(u16);
    out.push(f.interlaced ? 0x40 : 0, 2);
    const rows = Array.from({ length: f.height }, (_, y) => f.indices.slice(y * f.width, (y + 1) * f.width));
    const order = f.interlaced ? [0, 4, 2, 1].flatMap((s, i) => rows.map((_, y) => y).filter((y) => y >= s && (y - s) % [8, 8, 4, 2][i] === 0)) : rows.map((_, y) => y);
    const data = literalLzw(order.flatMap((y) => rows[y]));
    for (let i = 0; i < data.length; i += 255) out.push(Math.min(255, data.length - i), ...data.slice(i, i + 255));
    out.push(0);
  }
  out.push(0x3b);
  return Uint8Array.from(out);
}

// The colour index of each pixel of a decoded frame (-1: transparent).
const indicesOf = (pixels: Uint8ClampedArray) =>
  Array.from({ length: pixels.length / 4 }, (_, i) => (pixels[i * 4 + 3] === 0 ? -1 : COLOURS.findIndex((c) => c.every((v, k) => v === pixels[i * 4 + k]))));

describe("GIF frames", () => {
  it("composes frames over the ones before as each frame's disposal says", () => {
    const animation = decodeGif(
      gif({
        width: 2,
        height: 2,
        frames: [
          { width: 2, height: 2, indices: [1, 1, 1, 1] },
          // a corner, one pixel of it transparent; cleared to nothing afterwards
          { left: 1, top: 0, width: 1, height: 2, indices: [3, 0], transparent: 0, disposal: 2 },
          // drawn, then undone for the next frame
          { width: 1, height: 1, indices: [2], disposal: 3 },
          { left: 0, top: 1, width: 1, height: 1, indices: [0] },
        ],
      }),
    );
    expect(animation.frames.map((f) => indicesOf(f.pixels))).toEqual([
      [1, 1, 1, 1],
      [1, 3, 1, 1],
      [2, -1, 1, -1],
      [1, -1, 0, -1],
    ]);
  });

  it("reads interlaced rows into their places", () => {
    const indices = [0, 1, 2, 3, 0, 1, 2, 3, 1];
    expect(indicesOf(decodeGif(gif({ width: 1, height: 9, frames: [{ width: 1, height: 9, indices, interlaced: true }] })).frames[0].pixels)).toEqual(indices);
  });

  it.each([
    ["endless", 0, 0, [[0.25, 0], [0.55, 1], [0.65, 0], [60.59, 1]]],
    ["played twice", 2, 2, [[0.9, 0], [1.15, 1], [1.3, 1], [99, 1]]],
    ["played once", null, 1, [[0.3, 0], [0.59, 1], [0.61, 1], [5, 1]]],
  ] as const)("times frames %s, a too short delay as 0.1 s", (_name, repeats, passes, samples) => {
    const animation = decodeGif(gif({ width: 1, height: 1, repeats, frames: [{ width: 1, height: 1, indices: [1], delay: 50 }, { width: 1, height: 1, indices: [2], delay: 1 }] }));
    expect([animation.passes, animation.length]).toEqual([passes, 0.6]);
    expect(animation.frames.map((f) => [f.start, f.duration])).toEqual([[0, 0.5], [0.5, 0.1]]);
    for (const [time, index] of samples) expect(gifFrameIndexAt(animation, time)).toBe(index);
  });

  it("decodes codes that name the string being defined", () => {
    // 1, 1, then code 6 (= "1 1", defined by this very code), then 7 (= "1 1 1")
    const codes = [4, 1, 6, 7, 5];
    let acc = 0;
    codes.forEach((c, i) => (acc |= c << (i * 3)));
    expect(Array.from(lzwDecode(Uint8Array.from([acc & 255, (acc >> 8) & 255]), 2, 6))).toEqual([1, 1, 1, 1, 1, 1]);
  });

  it.each([
    ["not a GIF", Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 0, 0, 0, 0, 0, 0])],
    ["cut short", gif({ width: 1, height: 1, frames: [{ width: 1, height: 1, indices: [1] }] }).subarray(0, 20)],
    ["without a picture", gif({ width: 1, height: 1, frames: [] })],
  ])("refuses a file %s", (_name, bytes) => {
    expect(() => decodeGif(bytes)).toThrow();
  });

  let ffmpeg = true;
  try {
    execFileSync("ffmpeg", ["-version"], { stdio: "ignore" });
  } catch {
    ffmpeg = false;
  }
  it.skipIf(!ffmpeg)("shows every frame of an FFmpeg-made GIF as FFmpeg decodes it", () => {
    const dir = mkdtempSync(join(tmpdir(), "gif-frames-"));
    try {
      const file = join(dir, "moving.gif");
      execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=10:d=1", "-loop", "0", file]);
      const animation = decodeGif(readFileSync(file));
      const raw = execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgba", "-"], { maxBuffer: 1 << 24 });
      const frameBytes = 64 * 36 * 4;
      expect([animation.width, animation.height, animation.passes, animation.frames.length]).toEqual([64, 36, 0, raw.length / frameBytes]);
      animation.frames.forEach((frame, i) => {
        const theirs = raw.subarray(i * frameBytes, (i + 1) * frameBytes);
        let differing = 0;
        for (let p = 0; p < frameBytes; p += 4) if (theirs[p + 3] === 255 && (frame.pixels[p] !== theirs[p] || frame.pixels[p + 1] !== theirs[p + 1] || frame.pixels[p + 2] !== theirs[p + 2])) differing += 1;
        expect(differing).toBe(0);
      });
      expect(animation.length).toBeCloseTo(1, 6);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
