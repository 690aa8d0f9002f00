import { useSyncExternalStore } from "react";
import { StorageKeys } from "../../../lib/storage-keys";
import { BACKGROUND_CHANGED_EVENT, SOLID_BACKGROUND, readWorkshopBackground } from "./workshop-backgrounds";

function subscribe(onChange: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.key === StorageKeys.workshopSettings || e.key === StorageKeys.workshopBackgroundLegacy) onChange();
  };
  window.addEventListener(BACKGROUND_CHANGED_EVENT, onChange);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(BACKGROUND_CHANGED_EVENT, onChange);
    window.removeEventListener("storage", onStorage);
  };
}

// The current background choice; follows changes of this page and of other pages.
export function useWorkshopBackground(): string {
  return useSyncExternalStore(subscribe, readWorkshopBackground, () => SOLID_BACKGROUND);
}
