// Sky material resources of the game-resources tab: the built-in cartoon group in its
// fixed order, own resources, and the upload form's name rule. The built-in order and the
// names of the built-in skies are those of the recording settings.
import { BUILTIN_SKYBOX_ORDER, SKYBOX_LABEL_KEYS } from "../../../lib/recording-settings/map-appearance";

import type { SkyboxResource } from "../../../lib/api/settings";

export type { SkyboxResource } from "../../../lib/api/settings";

export const MAX_SKYBOX_NAME = 64;

const collator = new Intl.Collator("en", { numeric: true });

export function builtinCartoons(items: readonly SkyboxResource[]): SkyboxResource[] {
  const rank = (id: string) => {
    const i = BUILTIN_SKYBOX_ORDER.indexOf(id);
    return i === -1 ? BUILTIN_SKYBOX_ORDER.length : i;
  };
  return items
    .filter((s) => s.source === "builtin" && s.id.startsWith("cartoon"))
    .sort((a, b) => rank(a.id) - rank(b.id) || collator.compare(a.id, b.id));
}

export function ownSkyboxes(items: readonly SkyboxResource[]): SkyboxResource[] {
  return items.filter((s) => s.source !== "builtin");
}

// The tile name: a dictionary label, else the resource's name, else "Cartoon" and the number.
export function skyboxName(item: SkyboxResource, label: (key: string) => string | null): string {
  const key = SKYBOX_LABEL_KEYS[item.id];
  const labelled = item.source === "builtin" && key ? label(key) : null;
  if (labelled) return labelled;
  if (item.display_name && item.display_name.trim()) return item.display_name;
  const n = /^cartoon(\d*)$/.exec(item.id)?.[1];
  return n === undefined ? item.id : `Cartoon${n ? ` ${n}` : ""}`;
}

export function uploadName(typed: string, materialFileName: string | undefined): string {
  const name = typed.trim();
  if (name) return name.slice(0, MAX_SKYBOX_NAME);
  return (materialFileName ?? "").replace(/\.vmat_c$/i, "").slice(0, MAX_SKYBOX_NAME);
}
