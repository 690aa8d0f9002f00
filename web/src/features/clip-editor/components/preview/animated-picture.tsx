// A GIF overlay drawn at the frame of its time on the timeline, as the export draws it, instead
// of on the browser's own animation clock (which runs on while the editor is paused). Until its
// frames are decoded, or when they cannot be, the file is shown as the browser draws it.
import { type CSSProperties, type MutableRefObject, useEffect, useRef } from "react";
import { useGifAnimation } from "../../hooks/use-gif-animation";
import { gifFrameIndexAt } from "../../lib/gif-frames";

export const isGifOverlay = (path: unknown, name: unknown) => /\.gif$/i.test(String(path ?? "")) || /\.gif$/i.test(String(name ?? ""));

export function AnimatedPicture({
  assetId,
  src,
  localTime,
  style,
  elementRef,
}: {
  assetId: unknown;
  src: string;
  // Seconds since the overlay's start.
  localTime: number;
  style?: CSSProperties;
  // Also given the element drawn (the blurred copy of the "blur" fit draws from it).
  elementRef: MutableRefObject<HTMLCanvasElement | HTMLImageElement | null>;
}) {
  const animation = useGifAnimation(assetId);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const index = animation ? gifFrameIndexAt(animation, localTime) : -1;
  useEffect(() => {
    const ctx = canvas.current?.getContext("2d");
    if (!ctx || !animation) return;
    ctx.putImageData(new ImageData(animation.frames[index].pixels, animation.width, animation.height), 0, 0);
  }, [animation, index]);
  if (!animation) return <img ref={(el) => void (elementRef.current = el)} src={src} alt="" draggable={false} style={style} />;
  return (
    <canvas
      ref={(el) => {
        canvas.current = el;
        elementRef.current = el;
      }}
      width={animation.width}
      height={animation.height}
      style={style}
      data-gif-frame={index}
    />
  );
}
