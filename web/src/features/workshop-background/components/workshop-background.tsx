import { useEffect, useRef, useState } from "react";
import { useWorkshopBackground } from "../lib/use-workshop-background";
import { RANDOM_BACKGROUND, SOLID_BACKGROUND, backgroundVideoUrl, randomListedBackground } from "../lib/workshop-backgrounds";
import "../workshop-background.css";

const TEXTS = {
  zh: { loading: "正在加载背景", failed: "背景加载失败。" },
  en: { loading: "Loading background", failed: "Background could not be loaded." },
};

// Share of the video that is ready: 1 once a frame can be shown, else buffered ÷ duration.
function readiness(video: HTMLVideoElement): number {
  if (video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA) return 1;
  const d = video.duration;
  if (Number.isFinite(d) && d > 0 && video.buffered.length > 0) return Math.min(1, video.buffered.end(video.buffered.length - 1) / d);
  return 0;
}

export function WorkshopBackground({ locale, onWorkshopPage = false }: { locale: "zh" | "en"; onWorkshopPage?: boolean }) {
  const value = useWorkshopBackground();
  const [randomPick] = useState(() => randomListedBackground());
  const shown = value === RANDOM_BACKGROUND ? randomPick : value;
  const videoRef = useRef<HTMLVideoElement>(null);
  const [progress, setProgress] = useState(0);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    setProgress(0);
    setFailed(false);
    const video = videoRef.current;
    if (!video || shown === SOLID_BACKGROUND) return;
    const update = () => setProgress(readiness(video));
    const fail = () => setFailed(true);
    const events = ["loadeddata", "loadedmetadata", "progress"];
    events.forEach((e) => video.addEventListener(e, update));
    video.addEventListener("error", fail);
    video.src = backgroundVideoUrl(shown);
    video.load();
    void video.play().catch(() => undefined);
    return () => {
      events.forEach((e) => video.removeEventListener(e, update));
      video.removeEventListener("error", fail);
      video.pause();
      video.removeAttribute("src");
      video.load();
    };
  }, [shown]);

  const text = TEXTS[locale];
  if (shown === SOLID_BACKGROUND) {
    return <div className="workshop-bg workshop-bg-solid" aria-hidden="true" data-testid="workshop-background" data-background="solid" />;
  }
  const ready = progress >= 1 && !failed;
  return (
    <div className={`workshop-bg ${onWorkshopPage ? "workshop-bg-page" : ""}`} aria-hidden="true" data-testid="workshop-background" data-background={shown}>
      <video
        ref={videoRef}
        className="workshop-bg-video"
        muted
        loop
        playsInline
        autoPlay
        disablePictureInPicture
        onContextMenu={(e) => e.preventDefault()}
      />
      <div className={`workshop-splash ${ready ? "workshop-splash-done" : ""}`} data-testid="workshop-splash" data-state={failed ? "failed" : ready ? "ready" : "loading"}>
        {failed ? (
          <div className="workshop-splash-text">{text.failed}</div>
        ) : (
          <div className="workshop-splash-progress">
            <div className="workshop-splash-text">{text.loading}</div>
            <div className="workshop-splash-track">
              <div className="workshop-splash-fill" style={{ width: `${Math.round(progress * 100)}%` }} />
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
