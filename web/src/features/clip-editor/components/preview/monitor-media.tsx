// The monitor's media elements: the hidden audio element of one audio item (through a shared
// audio context, so gain may exceed 1) and a video layer that follows a source time.
import { type CSSProperties, type MutableRefObject, useEffect, useRef } from "react";
import { audioNeedsHardSeek, audioOutput, clampRate, correctedAudioRate } from "../../lib/playback-sync";
import type { MonitorAudioItem } from "./monitor-types";

let sharedAudioContext: AudioContext | null | undefined;
function audioContext(): AudioContext | null {
  if (sharedAudioContext !== undefined) return sharedAudioContext;
  const Ctor = (globalThis as unknown as { AudioContext?: typeof AudioContext }).AudioContext;
  sharedAudioContext = Ctor ? new Ctor() : null;
  return sharedAudioContext;
}

// Releases a media element's source.
export function releaseMedia(el: HTMLMediaElement | null) {
  if (!el) return;
  el.pause();
  el.removeAttribute("src");
  el.load();
}

export function AudioItemElement({ item, isPlaying, userSeekToken }: { item: MonitorAudioItem; isPlaying: boolean; userSeekToken: number }) {
  const ref = useRef<HTMLAudioElement | null>(null);
  const gain = useRef<GainNode | null>(null);
  const last = useRef<{ source: number; at: number; seekToken: number } | null>(null);
  useEffect(() => {
    const el = ref.current;
    const ctx = audioContext();
    if (!el || !ctx) return;
    try {
      const node = ctx.createGain();
      ctx.createMediaElementSource(el).connect(node).connect(ctx.destination);
      gain.current = node;
    } catch {
      gain.current = null;
    }
    return () => releaseMedia(el);
  }, []);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const out = audioOutput(item.volume, Boolean(item.preloadOnly), gain.current !== null);
    if (gain.current) gain.current.gain.value = out.gain;
    el.volume = out.elementVolume;
    el.muted = Boolean(item.preloadOnly) || item.muted || item.volume <= 0;
    (el as HTMLAudioElement & { preservesPitch?: boolean }).preservesPitch = item.preservePitch;
    const now = performance.now();
    const prev = last.current;
    const offBy = item.sourceTime - el.currentTime;
    const userSeek = prev !== null && prev.seekToken !== userSeekToken;
    const jump = prev ? item.sourceTime - prev.source : 0;
    const elapsed = prev ? (now - prev.at) / 1000 : 0;
    if (audioNeedsHardSeek({ offBy, userSeek: userSeek || prev === null, paused: !isPlaying, sourceJump: jump, elapsedSec: elapsed, rate: item.playbackRate })) {
      el.currentTime = Math.max(0, item.sourceTime);
      el.playbackRate = clampRate(item.playbackRate);
    } else if (isPlaying && el.readyState >= 2) {
      el.playbackRate = correctedAudioRate(item.playbackRate, offBy);
    }
    last.current = { source: item.sourceTime, at: now, seekToken: userSeekToken };
    const shouldPlay = isPlaying && !item.preloadOnly && !item.muted && !item.reversePlayback;
    if (shouldPlay && el.paused) {
      void audioContext()?.resume();
      el.play().catch(() => undefined);
    } else if (!shouldPlay && !el.paused) el.pause();
  }, [item, isPlaying, userSeekToken]);
  return <audio ref={ref} src={item.src} preload="auto" crossOrigin="anonymous" />;
}

export function MediaLayerVideo({
  src,
  sourceTime,
  offset = 0,
  rate = 1,
  playing,
  seekTolerance,
  onDuration,
  style,
  muted = true,
  loop = false,
  elementRef,
}: {
  src: string;
  sourceTime: number;
  offset?: number;
  rate?: number;
  playing: boolean;
  seekTolerance: number;
  onDuration?: (sec: number) => void;
  style?: CSSProperties;
  muted?: boolean;
  loop?: boolean;
  // Also given the element (the blurred copy of the "blur" fit draws from it).
  elementRef?: MutableRefObject<HTMLVideoElement | null>;
}) {
  const ref = useRef<HTMLVideoElement | null>(null);
  useEffect(() => () => releaseMedia(ref.current), []);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const target = Math.max(0, sourceTime - offset);
    if (Math.abs(el.currentTime - target) > seekTolerance && (!playing || el.paused)) el.currentTime = target;
    el.playbackRate = clampRate(rate);
    if (playing && el.paused) el.play().catch(() => undefined);
    if (!playing && !el.paused) el.pause();
  }, [sourceTime, offset, rate, playing, seekTolerance]);
  return (
    <video
      ref={(el) => {
        ref.current = el;
        if (elementRef) elementRef.current = el;
      }}
      src={src}
      muted={muted}
      loop={loop}
      playsInline
      preload="auto"
      style={style}
      onLoadedMetadata={(e) => onDuration?.(e.currentTarget.duration)}
    />
  );
}
