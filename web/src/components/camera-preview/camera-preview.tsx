// The recording camera view: a reference picture of the scene for the chosen appearance and
// skybox, an optional x-ray overlay, and in first person the live viewmodel render.
import { useCallback, useEffect, useRef, useState } from "react";
import type { TranslateFn } from "../../lib/i18n/translate";
import "./camera-preview.css";
import type { CameraRenderer } from "./camera-renderer";
import { cameraState, referencePictures, type CameraSettings } from "./camera-state";

type PictureState = "loading" | "ready" | "failed";

export interface CameraPreviewProps {
  recording: CameraSettings;
  viewportScale?: number;
  aspect?: number;
  xray?: boolean;
  t: TranslateFn;
}

export function CameraPreview({ recording, viewportScale = 1, aspect = 16 / 9, xray = false, t }: CameraPreviewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const rendererRef = useRef<CameraRenderer | null>(null);
  const [renderState, setRenderState] = useState<"loading" | "ready" | "failed" | "lost">("loading");
  const [pictures, setPictures] = useState<Record<string, PictureState>>({});
  const [attempt, setAttempt] = useState(0);
  const state = cameraState(recording, aspect);
  const refs = referencePictures(recording, state.thirdPerson, xray);
  const stateRef = useRef(state);
  stateRef.current = state;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    let disposed = false;
    setRenderState("loading");
    const build = async () => {
      try {
        const mod = await import("./camera-renderer");
        if (disposed) return;
        const r = mod.createCameraRenderer(
          canvas,
          () => !disposed && setRenderState("ready"),
          () => !disposed && setRenderState("failed"),
        );
        rendererRef.current = r;
        r.update(stateRef.current);
        r.resize();
      } catch {
        if (!disposed) setRenderState("failed");
      }
    };
    const onLost = (e: Event) => {
      e.preventDefault();
      setRenderState("lost");
    };
    const onRestored = () => {
      rendererRef.current?.dispose();
      void build();
    };
    const onResize = () => rendererRef.current?.resize();
    canvas.addEventListener("webglcontextlost", onLost);
    canvas.addEventListener("webglcontextrestored", onRestored);
    window.addEventListener("resize", onResize);
    void build();
    return () => {
      disposed = true;
      canvas.removeEventListener("webglcontextlost", onLost);
      canvas.removeEventListener("webglcontextrestored", onRestored);
      window.removeEventListener("resize", onResize);
      rendererRef.current?.dispose();
      rendererRef.current = null;
    };
  }, [attempt]);

  useEffect(() => {
    rendererRef.current?.update(stateRef.current);
  }, [state.fov, state.projectedViewmodel, state.thirdPerson, state.aspect]);
  useEffect(() => {
    rendererRef.current?.resize();
  }, [viewportScale, aspect]);

  const mark = useCallback((src: string, value: PictureState) => setPictures((p) => (p[src] === value ? p : { ...p, [src]: value })), []);
  const active = refs.background;
  const activeState = pictures[active] ?? "loading";
  const firstPerson = !state.thirdPerson;
  const status =
    activeState === "failed" || (firstPerson && (renderState === "failed" || renderState === "lost"))
      ? "failed"
      : activeState === "loading" || (firstPerson && renderState === "loading")
        ? "loading"
        : "ready";
  const layer = { width: 1680 * state.worldScale, transform: "translate(-50%, -50%)" };
  return (
    <div
      className="camera-preview"
      data-testid="camera-preview"
      data-status={status}
      data-fov={state.fov}
      data-viewmodel={state.viewmodel}
      data-projected-viewmodel={state.projectedViewmodel}
      data-third-person={String(state.thirdPerson)}
      data-background={active}
      data-sky={refs.sky ?? ""}
    >
      <div className="camera-layer" style={{ transform: `scale(${viewportScale})` }}>
        {(["world", "shoulder"] as const).map((mode) => {
          const src = refs.backgrounds[mode];
          return (
            <img
              key={`${mode}-${attempt}`}
              className="camera-reference"
              src={src}
              alt=""
              style={{ ...layer, visibility: src === active ? "visible" : "hidden" }}
              onLoad={() => mark(src, "ready")}
              onError={() => mark(src, "failed")}
            />
          );
        })}
        {refs.sky && refs.skyMask && (
          <img className="camera-reference camera-sky" src={refs.sky} alt="" style={{ ...layer, maskImage: `url(${refs.skyMask})`, WebkitMaskImage: `url(${refs.skyMask})` }} />
        )}
        {refs.xray && <img className="camera-reference camera-xray" src={refs.xray} alt="" style={layer} />}
      </div>
      <canvas ref={canvasRef} className="camera-canvas" style={{ visibility: firstPerson ? "visible" : "hidden" }} />
      {refs.noSkyReference && <span className="camera-note">{t("record.preview.noSky")}</span>}
      {status === "loading" && <span className="camera-status">{t("record.preview.preparing")}</span>}
      {status === "failed" && (
        <span className="camera-status camera-failed" data-testid="camera-failed">
          {t("record.preview.cameraFailed")}
          <button
            type="button"
            className="link"
            onClick={() => {
              setPictures({});
              setAttempt((n) => n + 1);
            }}
          >
            {t("record.preview.retry")}
          </button>
        </span>
      )}
    </div>
  );
}
