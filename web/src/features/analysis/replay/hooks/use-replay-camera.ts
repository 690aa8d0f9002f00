// The camera of one map panel: computed while rendering from the panel size, the content box
// and the map's remembered camera, and written to the replay store after every change.
import { useCallback, useEffect, useState } from "react";
import { fitCamera, nextCameraView, type CameraView, type ContentBox } from "../lib/replay-camera";
import { useReplayCacheStore, type ReplayCamera } from "../stores/replay-cache-store";

export function useReplayCamera(mapName: string, size: { w: number; h: number }, box: ContentBox): { camera: ReplayCamera; setCamera: (camera: ReplayCamera) => void } {
  const remembered = useReplayCacheStore((s) => s.getCamera);
  const remember = useReplayCacheStore((s) => s.setCamera);
  const [view, setView] = useState<CameraView | null>(null);

  // A changed map, size or box gives a new view in this same render; an unchanged one
  // returns the stored view itself, so this settles after one extra render.
  let shown = view;
  if (size.w > 0 && size.h > 0) {
    const next = nextCameraView(view, { map: mapName, w: size.w, h: size.h, box }, remembered);
    if (next !== view) {
      shown = next;
      setView(next);
    }
  }

  useEffect(() => {
    if (view) remember(view.map, view.camera);
  }, [view, remember]);

  const setCamera = useCallback((camera: ReplayCamera) => setView((v) => (v ? { ...v, camera } : v)), []);
  return { camera: shown?.camera ?? fitCamera(size.w || 1, size.h || 1, box), setCamera };
}
