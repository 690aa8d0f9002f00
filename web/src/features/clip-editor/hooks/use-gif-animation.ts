// The decoded frames of a GIF asset, read and decoded once per page for the few GIFs shown last;
// null while they load or when the file cannot be decoded (the preview then shows the file as
// the browser animates it).
import { useEffect, useState } from "react";
import { sniplineApi } from "../api/snipline-api";
import { decodeGif, type GifAnimation } from "../lib/gif-frames";

const KEPT_ANIMATIONS = 8;
const decoded = new Map<string, Promise<GifAnimation | null>>();

function animationOf(assetId: string): Promise<GifAnimation | null> {
  let entry = decoded.get(assetId);
  if (!entry) {
    entry = sniplineApi
      .getAssetFile(assetId)
      .then(decodeGif)
      .catch(() => null);
  }
  // the newest last, so the oldest goes first
  decoded.delete(assetId);
  decoded.set(assetId, entry);
  while (decoded.size > KEPT_ANIMATIONS) decoded.delete(decoded.keys().next().value!);
  return entry;
}

export function useGifAnimation(assetId: unknown): GifAnimation | null {
  const key = assetId === null || assetId === undefined || assetId === "" ? null : String(assetId);
  const [state, setState] = useState<{ key: string | null; animation: GifAnimation | null }>({ key: null, animation: null });
  useEffect(() => {
    if (key === null) return;
    let live = true;
    void animationOf(key).then((animation) => live && setState({ key, animation }));
    return () => {
      live = false;
    };
  }, [key]);
  return state.key === key ? state.animation : null;
}
