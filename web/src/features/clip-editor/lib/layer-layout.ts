// How one layer of the preview lies on the canvas: its box (place, size, rotation, scale,
// opacity and a transition's transform), the picture inside it (source crop and content fit),
// its mirror, and for the "blur" fit the blurred cover copy under the contained picture. The
// export draws layers by the same rules, so both must change together.
import { BLUR_AMOUNT, CANVAS_FITS, filterPreset, textStylePreset, VIDEO_TRANSFORM_DEFAULTS, type Transform } from "./project-contract";
import type { Crop, TextStyle, VisualItem } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import { normalizeTransform } from "./keyframes";

// The box. The transition's transform comes after the centring translate, so a zoom scales the
// layer around its own centre (and a slide moves it in canvas directions). The mirror is not
// part of the box: it turns the picture inside (`mirrorStyle`), so a wipe's edge runs across
// the screen as the transition says, also on a mirrored layer.
export function layerBoxStyle(
  transform: unknown,
  { motionX = 0, motionY = 0, opacity = 1, prefixTransform = "", defaults = VIDEO_TRANSFORM_DEFAULTS }: { motionX?: number; motionY?: number; opacity?: number; prefixTransform?: string; defaults?: Transform } = {},
) {
  const t = normalizeTransform(transform, defaults);
  return {
    position: "absolute" as const,
    left: `${(t.x + motionX) * 100}%`,
    top: `${(t.y + motionY) * 100}%`,
    width: `${t.width * 100}%`,
    height: `${t.height * 100}%`,
    opacity: opacity * t.opacity,
    transform: `translate(-50%, -50%) ${prefixTransform ? `${prefixTransform} ` : ""}rotate(${t.rotation}deg) scale(${t.scale}, ${t.scale})`,
  };
}

// The wrapper inside the box that mirrors what the box shows.
export function mirrorStyle(flipHorizontal = false, flipVertical = false) {
  return {
    position: "absolute" as const,
    inset: 0,
    ...(flipHorizontal || flipVertical ? { transform: `scale(${flipHorizontal ? -1 : 1}, ${flipVertical ? -1 : 1})` } : {}),
  };
}

interface PictureInput {
  transform: unknown;
  crop?: Partial<Crop> | null;
  canvasWidth: number;
  canvasHeight: number;
  sourceWidth?: number | null;
  sourceHeight?: number | null;
  defaults?: Transform;
}

export function cropOf(crop: Partial<Crop> | null | undefined): Crop {
  return { x: numberOr(crop?.x, 0), y: numberOr(crop?.y, 0), width: numberOr(crop?.width, 1) || 1, height: numberOr(crop?.height, 1) || 1 };
}

// The fitted picture's size in percent of the box.
function fittedSize(fit: string, { transform, crop, canvasWidth, canvasHeight, sourceWidth, sourceHeight, defaults }: PictureInput) {
  const t = normalizeTransform(transform, defaults);
  const c = cropOf(crop);
  const boxAspect = (canvasWidth / canvasHeight) * (t.width / t.height);
  const sw = numberOr(sourceWidth, 0);
  const sh = numberOr(sourceHeight, 0);
  const contentAspect = sw > 0 && sh > 0 ? (sw / sh) * (c.width / c.height) : boxAspect;
  let width = 100;
  let height = 100;
  if (fit === "contain") {
    if (contentAspect > boxAspect) height = (boxAspect / contentAspect) * 100;
    else width = (contentAspect / boxAspect) * 100;
  } else if (fit === "cover") {
    if (contentAspect > boxAspect) width = (contentAspect / boxAspect) * 100;
    else height = (boxAspect / contentAspect) * 100;
  }
  return { t, c, width, height };
}

const viewportOf = (width: number, height: number) => ({
  position: "absolute" as const,
  left: `${(100 - width) / 2}%`,
  top: `${(100 - height) / 2}%`,
  width: `${width}%`,
  height: `${height}%`,
  overflow: "hidden" as const,
});

// The picture in its box: a viewport centred in the box that clips, the media inside it placed
// so that only the crop shows, stretched.
export function contentLayout(input: PictureInput & { contentFit: string }) {
  const { c, width, height } = fittedSize(input.contentFit, input);
  return {
    viewportStyle: viewportOf(width, height),
    mediaStyle: {
      position: "absolute" as const,
      left: `${(-c.x / c.width) * 100}%`,
      top: `${(-c.y / c.height) * 100}%`,
      width: `${(1 / c.width) * 100}%`,
      height: `${(1 / c.height) * 100}%`,
      objectFit: "fill" as const,
    },
  };
}

// The blurred copy of the "blur" fit: the cropped picture fitted to cover the box, blurred by
// the project's amount (a Gaussian sigma in output pixels, whatever the layer's scale). It is
// drawn on a small surface whose margin repeats the picture's edge pixels, so the blur near an
// edge keeps the edge's colour instead of fading out, as FFmpeg's blur does in the export.
export interface BlurredCopyLayout {
  viewportStyle: ReturnType<typeof viewportOf>;
  surfaceStyle: { position: "absolute"; left: string; top: string; width: string; height: string; filter: string };
  // Pixels of the surface: the picture's size and the margin on each side.
  surface: { width: number; height: number; marginX: number; marginY: number };
}

const SURFACE_DOWNSCALE = 4;
const percent = (fraction: number) => `${Math.round(fraction * 1e8) / 1e6}%`;
const SURFACE_MAX = 480;
const BLUR_REACH_SIGMAS = 3;

export function blurredCopyLayout(input: PictureInput & { blurAmount?: unknown }): BlurredCopyLayout {
  const { t, width, height } = fittedSize("cover", input);
  const scale = Math.abs(t.scale);
  const viewW = Math.max(1, (width / 100) * t.width * input.canvasWidth * scale);
  const viewH = Math.max(1, (height / 100) * t.height * input.canvasHeight * scale);
  const sigma = clamp(numberOr(input.blurAmount, BLUR_AMOUNT.default), BLUR_AMOUNT.min, BLUR_AMOUNT.max);
  const w = clamp(Math.round(viewW / SURFACE_DOWNSCALE), 8, SURFACE_MAX);
  const h = clamp(Math.round((w * viewH) / viewW), 8, SURFACE_MAX);
  const marginX = Math.ceil(((BLUR_REACH_SIGMAS * sigma) / viewW) * w - 1e-9);
  const marginY = Math.ceil(((BLUR_REACH_SIGMAS * sigma) / viewH) * h - 1e-9);
  return {
    viewportStyle: viewportOf(width, height),
    surfaceStyle: {
      position: "absolute",
      left: percent(-marginX / w),
      top: percent(-marginY / h),
      width: percent((w + 2 * marginX) / w),
      height: percent((h + 2 * marginY) / h),
      // The box is scaled by its transform; the blur inside it is not meant to be.
      filter: `blur(${(sigma / scale / input.canvasHeight) * 100}cqh)`,
    },
    surface: { width: w, height: h, marginX, marginY },
  };
}

// What a media layer draws for its fit: the picture, and the blurred copy under it for "blur".
export function layerContent(input: PictureInput & { contentFit: string; blurAmount?: unknown }) {
  const blur = input.contentFit === "blur";
  return {
    picture: contentLayout({ ...input, contentFit: blur ? "contain" : input.contentFit }),
    blurred: blur ? blurredCopyLayout(input) : null,
  };
}

// The part of 2D drawing the blurred copy needs.
export interface SurfaceContext {
  drawImage(image: CanvasImageSource, sx: number, sy: number, sw: number, sh: number, dx: number, dy: number, dw: number, dh: number): void;
  clearRect(x: number, y: number, w: number, h: number): void;
}

// Draws the crop of a picture (source pixels sourceWidth × sourceHeight) onto the surface and
// fills the margin with the crop's outermost rows and columns stretched outwards.
export function drawBlurSurface(ctx: SurfaceContext, image: CanvasImageSource, sourceWidth: number, sourceHeight: number, crop: Partial<Crop> | null | undefined, surface: BlurredCopyLayout["surface"]) {
  const c = cropOf(crop);
  const sx = c.x * sourceWidth;
  const sy = c.y * sourceHeight;
  const sw = Math.max(1, c.width * sourceWidth);
  const sh = Math.max(1, c.height * sourceHeight);
  const { width: w, height: h, marginX: mx, marginY: my } = surface;
  ctx.clearRect(0, 0, w + 2 * mx, h + 2 * my);
  ctx.drawImage(image, sx, sy, sw, sh, mx, my, w, h);
  if (mx <= 0 && my <= 0) return;
  const ex = Math.min(1, sw);
  const ey = Math.min(1, sh);
  const right = sx + sw - ex;
  const bottom = sy + sh - ey;
  if (mx > 0) {
    ctx.drawImage(image, sx, sy, ex, sh, 0, my, mx, h);
    ctx.drawImage(image, right, sy, ex, sh, mx + w, my, mx, h);
  }
  if (my > 0) {
    ctx.drawImage(image, sx, sy, sw, ey, mx, 0, w, my);
    ctx.drawImage(image, sx, bottom, sw, ey, mx, my + h, w, my);
  }
  if (mx > 0 && my > 0) {
    ctx.drawImage(image, sx, sy, ex, ey, 0, 0, mx, my);
    ctx.drawImage(image, right, sy, ex, ey, mx + w, 0, mx, my);
    ctx.drawImage(image, sx, bottom, ex, ey, 0, my + h, mx, my);
    ctx.drawImage(image, right, bottom, ex, ey, mx + w, my + h, mx, my);
  }
}

export function effectiveFit(item: Pick<VisualItem, "keyframes"> | null | undefined, fit: string, defaults: Transform = VIDEO_TRANSFORM_DEFAULTS): string {
  if (fit === "fill" || fit === "contain") return fit;
  const kfs = Array.isArray(item?.keyframes) ? item.keyframes : [];
  if ((fit === "cover" || fit === "blur") && kfs.length >= 2) {
    const first = normalizeTransform(kfs[0]?.transform, defaults);
    const resizes = kfs.some((k) => {
      const t = normalizeTransform(k?.transform, defaults);
      return Math.abs(t.width - first.width) > 1e-9 || Math.abs(t.height - first.height) > 1e-9 || Math.abs(t.scale - first.scale) > 1e-9;
    });
    if (resizes) return "fill";
  }
  return fit;
}

export const canvasFit = (v: unknown) => ((CANVAS_FITS as readonly unknown[]).includes(v) ? String(v) : "contain");

const OWN_FITS: readonly unknown[] = ["fill", "contain", "cover", "blur"];

// The fit a clip or a media overlay is drawn with: its own, else (null, "inherit") the project's.
export function resolvedFit(item: Pick<VisualItem, "keyframes" | "content_fit"> | null | undefined, projectFit: unknown, defaults: Transform = VIDEO_TRANSFORM_DEFAULTS): string {
  const own = item?.content_fit;
  return effectiveFit(item, OWN_FITS.includes(own) ? String(own) : canvasFit(projectFit), defaults);
}

export function colorFilter({ brightness = 0, contrast = 0, saturation = 0, preset = null }: { brightness?: number; contrast?: number; saturation?: number; preset?: string | null } = {}): string {
  const parts: string[] = [];
  const p = filterPreset(preset);
  if (p && p.id !== "none") parts.push(p.preview);
  parts.push(`brightness(${1 + numberOr(brightness, 0) / 100})`, `contrast(${1 + numberOr(contrast, 0) / 100})`, `saturate(${1 + numberOr(saturation, 0) / 100})`);
  return parts.join(" ");
}

export function textStyle(text: TextStyle | null | undefined, canvasHeight: number) {
  const size = clamp(numberOr(text?.font_size, 48), 12, 1000);
  const align = text?.align === "left" ? "flex-start" : text?.align === "right" ? "flex-end" : "center";
  const preset = textStylePreset(text?.preset_id);
  const fill = typeof text?.fill_color === "string" && /^#[0-9a-f]{6}$/i.test(text.fill_color) ? text.fill_color : (preset?.fill ?? "#ffffff");
  return {
    fontSize: `${(size / canvasHeight) * 100}cqh`,
    fontWeight: clamp(numberOr(text?.font_weight, 700), 100, 900),
    lineHeight: clamp(numberOr(text?.line_height, 1.2), 0.5, 4),
    letterSpacing: 0,
    whiteSpace: "pre" as const,
    display: "flex" as const,
    flexDirection: "column" as const,
    justifyContent: "center" as const,
    alignItems: align,
    textAlign: (text?.align === "left" || text?.align === "right" ? text.align : "center") as "left" | "right" | "center",
    color: fill,
    WebkitTextStroke: `${(3 / canvasHeight) * 100}cqh rgba(0, 0, 0, 0.72)`,
    paintOrder: "stroke fill" as const,
  };
}

export const builtinFontFamilyName = (file: string) => `SniplineBuiltinFont_${file.replace(/[^A-Za-z0-9_]/g, "_")}`;
