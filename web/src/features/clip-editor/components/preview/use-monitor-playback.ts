// The main layer's playback: two video slots so a new stream is loaded in the inactive one and
// shown only once it presents the expected frame, the active element kept in step with the
// clock, and the presented time reported back while playing.
import { type SyntheticEvent, useEffect, useRef, useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { clampRate, EMPTY_SLOTS, nextSlots, presentationDecision, slotPresented } from "../../lib/playback-sync";
import type { PreviewMonitorProps } from "./monitor-types";

export function useMonitorPlayback(props: PreviewMonitorProps) {
  const t = useT();
  const {
    playheadSec = 0,
    isPlaying,
    userSeekToken = 0,
    streamUrl = null,
    mediaTimeOffset = 0,
    segmentedPreview = false,
    previewPending = false,
    previewClipId = null,
    sequenceMode = false,
    playbackRate = 1,
    reversePlayback = false,
    freezePlayback = false,
  } = props;
  const [slots, setSlots] = useState(EMPTY_SLOTS);
  const slotVideos = useRef<[HTMLVideoElement | null, HTMLVideoElement | null]>([null, null]);
  const handoverStarted = useRef(0);
  const lastSeekAt = useRef(0);
  const lastReport = useRef(0);
  const [message, setMessage] = useState("");

  // Slot hand-over: a new stream goes into the inactive slot.
  useEffect(() => {
    setSlots((s) => {
      const next = nextSlots(s, previewClipId, streamUrl, { segmentedPending: segmentedPreview && previewPending });
      if (next.pending && !s.pending) handoverStarted.current = performance.now();
      return next;
    });
  }, [previewClipId, streamUrl, segmentedPreview, previewPending]);

  const activeVideo = () => slotVideos.current[slots.activeIndex];
  // The clock's source time: the media element should show this.
  const expectedSource = playheadSec;

  // Presentation check per frame while a hand-over waits.
  useEffect(() => {
    if (!slots.pending) return;
    const el = activeVideo();
    if (!el) return;
    let handle = 0;
    let stopped = false;
    const check = () => {
      if (stopped) return;
      const decision = presentationDecision({
        waitingForHandover: true,
        mediaTime: el.currentTime + mediaTimeOffset,
        expectedTime: expectedSource,
        segmented: segmentedPreview,
        waitedMs: performance.now() - handoverStarted.current,
        seeking: el.seeking,
        sinceLastSeekMs: performance.now() - lastSeekAt.current,
      });
      if (decision.action === "present" && el.readyState >= 2) {
        setSlots((s) => slotPresented(s));
        return;
      }
      if (decision.action === "seek") {
        el.currentTime = Math.max(0, decision.to - mediaTimeOffset);
        lastSeekAt.current = performance.now();
      }
      handle = requestAnimationFrame(check);
    };
    handle = requestAnimationFrame(check);
    return () => {
      stopped = true;
      cancelAnimationFrame(handle);
    };
  }, [slots.pending, slots.activeIndex, mediaTimeOffset, expectedSource, segmentedPreview]);

  // The active element follows the clock: seeks after a user seek or while paused, plays while playing.
  useEffect(() => {
    const el = activeVideo();
    if (!el) return;
    const target = Math.max(0, playheadSec - mediaTimeOffset);
    const off = Math.abs(el.currentTime - target);
    if (reversePlayback) {
      if (off > 0.012) el.currentTime = target;
      if (!el.paused) el.pause();
      return;
    }
    if ((!isPlaying || freezePlayback) && off > 0.15) el.currentTime = target;
    el.playbackRate = clampRate(playbackRate);
    el.muted = props.mainMuted ?? true;
    el.volume = Math.min(1, Math.max(0, props.mainVolume ?? 1));
    if (isPlaying && !freezePlayback && el.paused) {
      el.play().catch((e: { name?: string; message?: string }) => {
        if (e?.name === "AbortError") return;
        setMessage(e?.message || t("snipline.preview.playFailed"));
        if (isPlaying) props.onTogglePlay();
      });
    } else if ((!isPlaying || freezePlayback) && !el.paused) el.pause();
  }, [playheadSec, isPlaying, mediaTimeOffset, playbackRate, reversePlayback, freezePlayback, slots.activeIndex, userSeekToken, props.mainMuted, props.mainVolume]);

  // While playing, the presented time is reported back at most every 45 ms, with the timeline
  // time it stands for: the anchor the inputs give advanced by the media time since, at the
  // clip's rate (also in sequence mode, where these reports move the editor's playhead).
  const anchor = useRef({ source: playheadSec, timeline: props.timelinePlayhead ?? playheadSec, rate: playbackRate });
  anchor.current = { source: playheadSec, timeline: props.timelinePlayhead ?? playheadSec, rate: playbackRate };
  useEffect(() => {
    if (!isPlaying) return;
    let handle = 0;
    const tick = () => {
      const el = activeVideo();
      const now = performance.now();
      if (el && !el.paused && now - lastReport.current >= 45) {
        lastReport.current = now;
        const media = el.currentTime + mediaTimeOffset;
        const a = anchor.current;
        const rate = Math.min(4, Math.max(0.25, a.rate || 1));
        props.onPlayheadChange?.(media, { clipId: previewClipId, timelineSec: a.timeline + (media - a.source) / rate });
      }
      handle = requestAnimationFrame(tick);
    };
    handle = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(handle);
  }, [isPlaying, sequenceMode, mediaTimeOffset, previewClipId, slots.activeIndex]);

  const onMediaError = (e: SyntheticEvent<HTMLVideoElement>) => {
    const code = e.currentTarget.error?.code;
    setMessage(segmentedPreview ? t("snipline.preview.loadFailed") : code === 4 ? t("snipline.preview.codec") : t("snipline.preview.stream"));
  };
  useEffect(() => setMessage(""), [streamUrl]);

  return { slots, slotVideos, activeVideo, message, onMediaError };
}
