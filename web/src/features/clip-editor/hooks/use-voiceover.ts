// Voice-over recording from the microphone: permission, the recording type, the elapsed time and
// the finished file. The microphone is released after each take and on unmount.
import { useCallback, useEffect, useRef, useState } from "react";
import { voiceoverFileName } from "../lib/media-records";

const TYPES = ["audio/webm;codecs=opus", "audio/webm", "audio/ogg;codecs=opus"];

export type VoiceoverError = "browserUnsupported" | "permissionDenied" | "recordingFailed";

export function useVoiceover(onFile: (file: File) => void) {
  const [recording, setRecording] = useState(false);
  const [elapsed, setElapsed] = useState(0);
  const [error, setError] = useState<VoiceoverError | null>(null);
  const stream = useRef<MediaStream | null>(null);
  const recorder = useRef<MediaRecorder | null>(null);
  const timer = useRef<number | null>(null);
  const latest = useRef(onFile);
  latest.current = onFile;

  const release = useCallback(() => {
    if (timer.current !== null) window.clearInterval(timer.current);
    timer.current = null;
    stream.current?.getTracks().forEach((track) => track.stop());
    stream.current = null;
  }, []);
  useEffect(
    () => () => {
      if (recorder.current && recorder.current.state !== "inactive") recorder.current.ondataavailable = null;
      release();
    },
    [release],
  );

  const start = useCallback(async () => {
    setError(null);
    if (!navigator.mediaDevices?.getUserMedia || typeof MediaRecorder === "undefined") {
      setError("browserUnsupported");
      return;
    }
    let mic: MediaStream;
    try {
      mic = await navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true }, video: false });
    } catch {
      setError("permissionDenied");
      return;
    }
    stream.current = mic;
    const type = TYPES.find((t) => MediaRecorder.isTypeSupported?.(t));
    const rec = new MediaRecorder(mic, type ? { mimeType: type } : undefined);
    const chunks: Blob[] = [];
    rec.ondataavailable = (e) => {
      if (e.data && e.data.size > 0) chunks.push(e.data);
    };
    rec.onerror = () => {
      setError("recordingFailed");
      setRecording(false);
      release();
    };
    rec.onstop = () => {
      release();
      setRecording(false);
      const mime = rec.mimeType || type || "audio/webm";
      if (chunks.length) latest.current(new File(chunks, voiceoverFileName(new Date(), mime), { type: mime }));
    };
    const began = Date.now();
    setElapsed(0);
    timer.current = window.setInterval(() => setElapsed((Date.now() - began) / 1000), 250);
    recorder.current = rec;
    rec.start(250);
    setRecording(true);
  }, [release]);

  const stop = useCallback(() => {
    if (recorder.current && recorder.current.state !== "inactive") recorder.current.stop();
  }, []);

  return { recording, elapsed, error, start, stop };
}

export const elapsedText = (seconds: number) => {
  const s = Math.max(0, Math.floor(seconds));
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
};
