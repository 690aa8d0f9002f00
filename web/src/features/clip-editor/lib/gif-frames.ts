// The frames of an animated GIF, decoded once and composed in full (each frame as the picture
// shows at its time), so the preview can show the frame of any time as the export does instead of
// the browser's own animation clock. Pure: bytes in, RGBA pictures out.

export interface GifFrame {
  // Seconds from the start of one pass of the animation.
  start: number;
  duration: number;
  // The whole picture at that frame, RGBA, width × height × 4 bytes.
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

export interface GifAnimation {
  width: number;
  height: number;
  frames: GifFrame[];
  // Seconds of one pass.
  length: number;
  // Passes in all: 0 for endless, 1 for a file without a repeat count.
  passes: number;
}

// Delays under 2 hundredths of a second are read as 10, as FFmpeg's GIF reader (and browsers) do.
const MIN_DELAY_CS = 2;
const DEFAULT_DELAY_CS = 10;
// Decoded pictures beyond this many bytes are not kept: the preview then shows the file as the browser animates it.
export const MAX_DECODED_BYTES = 256 << 20;

class Reader {
  pos = 0;
  constructor(readonly bytes: Uint8Array) {}
  u8(): number {
    if (this.pos >= this.bytes.length) throw new Error("GIF ends early");
    return this.bytes[this.pos++];
  }
  u16(): number {
    return this.u8() | (this.u8() << 8);
  }
  take(n: number): Uint8Array {
    if (this.pos + n > this.bytes.length) throw new Error("GIF ends early");
    const out = this.bytes.subarray(this.pos, this.pos + n);
    this.pos += n;
    return out;
  }
  // The data sub-blocks that follow, joined.
  subBlocks(): Uint8Array {
    const parts: Uint8Array[] = [];
    let total = 0;
    for (let size = this.u8(); size > 0; size = this.u8()) {
      parts.push(this.take(size));
      total += size;
    }
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }
}

// Colour indices of one image from its LZW data.
export function lzwDecode(data: Uint8Array, minCodeSize: number, pixelCount: number): Uint8Array {
  const out = new Uint8Array(pixelCount);
  const clear = 1 << minCodeSize;
  const end = clear + 1;
  const prefix = new Int16Array(4096);
  const suffix = new Uint8Array(4096);
  const firstOf = new Uint8Array(4096);
  const stack = new Uint8Array(4097);
  for (let i = 0; i < clear; i += 1) {
    suffix[i] = i;
    firstOf[i] = i;
    prefix[i] = -1;
  }
  let size = minCodeSize + 1;
  let next = end + 1;
  let previous = -1;
  let bits = 0;
  let acc = 0;
  let written = 0;
  let i = 0;
  while (written < pixelCount) {
    while (bits < size && i < data.length) {
      acc |= data[i++] << bits;
      bits += 8;
    }
    if (bits < size) break;
    const code = acc & ((1 << size) - 1);
    acc >>>= size;
    bits -= size;
    if (code === clear) {
      size = minCodeSize + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code === end) break;
    let top = 0;
    let cur = code;
    if (code >= next) {
      // the code being defined: the previous string and its own first colour
      if (previous < 0) break;
      stack[top++] = firstOf[previous];
      cur = previous;
    }
    while (cur >= clear) {
      stack[top++] = suffix[cur];
      cur = prefix[cur];
    }
    stack[top++] = cur;
    const first = cur;
    while (top > 0 && written < pixelCount) out[written++] = stack[--top];
    if (previous >= 0 && next < 4096) {
      prefix[next] = previous;
      suffix[next] = first;
      firstOf[next] = firstOf[previous];
      next += 1;
      if (next === 1 << size && size < 12) size += 1;
    }
    previous = code;
  }
  return out;
}

// Row order of an interlaced image: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
function interlacedRows(height: number): number[] {
  const rows: number[] = [];
  for (const [start, step] of [[0, 8], [4, 8], [2, 4], [1, 2]]) for (let y = start; y < height; y += step) rows.push(y);
  return rows;
}

const palette = (r: Reader, flags: number) => (flags & 0x80 ? r.take(3 << ((flags & 7) + 1)) : null);

export function decodeGif(bytes: Uint8Array): GifAnimation {
  const r = new Reader(bytes);
  const signature = String.fromCharCode(...r.take(6));
  if (signature !== "GIF87a" && signature !== "GIF89a") throw new Error("not a GIF");
  const width = r.u16();
  const height = r.u16();
  const screenFlags = r.u8();
  r.u8(); // background colour: shown as transparent, as browsers and FFmpeg's reader do
  r.u8(); // pixel aspect
  const globalColours = palette(r, screenFlags);
  const canvas = new Uint8ClampedArray(width * height * 4);
  const frames: GifFrame[] = [];
  let passes = 1;
  let control = { delay: 0, disposal: 0, transparent: -1 };
  let time = 0;
  let budget = MAX_DECODED_BYTES;
  for (;;) {
    const block = r.pos < bytes.length ? r.u8() : 0x3b;
    if (block === 0x3b) break;
    if (block === 0x21) {
      const label = r.u8();
      const data = r.subBlocks();
      if (label === 0xf9 && data.length >= 4) control = { delay: data[1] | (data[2] << 8), disposal: (data[0] >> 2) & 7, transparent: data[0] & 1 ? data[3] : -1 };
      // NETSCAPE2.0 (or ANIMEXTS1.0): the loop count follows the 11 bytes of the name; FFmpeg's
      // reader, and so the export, plays that many passes (0: endless)
      else if (label === 0xff && data.length >= 14 && data[11] === 1) passes = data[12] | (data[13] << 8);
      continue;
    }
    if (block !== 0x2c) throw new Error("GIF block not understood");
    const left = r.u16();
    const top = r.u16();
    const w = r.u16();
    const h = r.u16();
    const flags = r.u8();
    const colours = palette(r, flags) ?? globalColours;
    const minCodeSize = r.u8();
    const indices = lzwDecode(r.subBlocks(), minCodeSize, w * h);
    budget -= canvas.length;
    if (budget < 0) throw new Error("GIF too large to keep decoded");
    const before = control.disposal === 3 ? canvas.slice() : null;
    const rows = flags & 0x40 ? interlacedRows(h) : null;
    if (colours) {
      for (let row = 0; row < h; row += 1) {
        const y = top + (rows ? rows[row] : row);
        if (y >= height) continue;
        for (let x = 0; x < w; x += 1) {
          const index = indices[row * w + x];
          if (index === control.transparent || left + x >= width || index * 3 + 2 >= colours.length) continue;
          const at = (y * width + left + x) * 4;
          canvas[at] = colours[index * 3];
          canvas[at + 1] = colours[index * 3 + 1];
          canvas[at + 2] = colours[index * 3 + 2];
          canvas[at + 3] = 255;
        }
      }
    }
    const duration = (control.delay < MIN_DELAY_CS ? DEFAULT_DELAY_CS : control.delay) / 100;
    frames.push({ start: time, duration, pixels: canvas.slice() });
    time += duration;
    // What the next frame is drawn over.
    if (control.disposal === 2) {
      for (let y = top; y < Math.min(height, top + h); y += 1) canvas.fill(0, (y * width + left) * 4, (y * width + Math.min(width, left + w)) * 4);
    } else if (before) canvas.set(before);
    control = { delay: 0, disposal: 0, transparent: -1 };
  }
  if (!frames.length) throw new Error("GIF holds no picture");
  return { width, height, frames, length: time, passes };
}

// The frame shown `local` seconds after the animation began: it repeats its passes, then holds its last frame.
export function gifFrameIndexAt(animation: GifAnimation, local: number): number {
  const { frames, length, passes } = animation;
  if (frames.length === 1 || !(length > 0)) return 0;
  const t = Math.max(0, local);
  if (passes > 0 && t >= passes * length) return frames.length - 1;
  const within = t % length;
  let lo = 0;
  let hi = frames.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (frames[mid].start <= within) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}
