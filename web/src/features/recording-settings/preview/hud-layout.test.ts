import { describe, expect, it } from "vitest";
import { anyHudFromLayout, boxOf, currentPlacement, defaultPlacement, layoutFromAnyHud, previewGeometry, projectPlacement, shownElements } from "./hud-layout";
import { previewSettings, visualRecordingDefaults } from "./preview-model";

const pov = { pov: true, inputPosition: "bottom_center" as const };
const wide = previewGeometry("", "", "");
const square = previewGeometry("4:3", "", "");

describe("HUD layout geometry", () => {
  it("sizes the stage from the aspect ratio, else from the launch resolution", () => {
    expect([square.width, square.height]).toEqual([1260, 945]);
    expect(previewGeometry("", "1280", "1024").width).toBeCloseTo(945 * 1.25, 6);
    expect(previewGeometry("16:10", "", "").width).toBeCloseTo(1512, 6);
  });

  it("keeps health and ammo centred on a 4:3 stage and lifts the weapon-side input HUD above the weapons", () => {
    for (const e of ["health", "ammo"] as const) {
      const b = boxOf(e, pov);
      const shown = projectPlacement(b, defaultPlacement(e, pov, square), square);
      expect(shown.x + b.w / 2).toBeCloseTo(b.x + b.w / 2 + (square.width - 1680) / 2, 6);
    }
    const s = { pov: true, inputPosition: "weapon_right" as const };
    const input = projectPlacement(boxOf("input", s), defaultPlacement("input", s, wide), wide);
    const weapons = projectPlacement(boxOf("weapons", s), defaultPlacement("weapons", s, wide), wide);
    expect(weapons.y - (input.y + boxOf("input", s).h)).toBeCloseTo(14, 6);
  });

  it("writes a viewport component at the right edge as x 1 and reads it back", () => {
    const b = boxOf("killfeed", pov);
    const layout = { killfeed: { x: 1680 - b.w, y: 95, scale: 1 } };
    const written = anyHudFromLayout(null, layout, true, pov, wide);
    expect(written.coordinateSpace).toBe("viewport");
    expect(written.components.killfeed.placement?.x).toBe(1);
    expect(currentPlacement("killfeed", pov, layoutFromAnyHud(written, pov, wide), wide, true).x).toBeCloseTo(1680 - b.w, 6);
  });

  it("migrates a legacy kill-card component into the bottom decoration", () => {
    const legacy = { version: 2 as const, coordinateSpace: "travel" as const, enabled: true, defaultVisible: true, components: { "hud-HA__kills": { visible: true, placement: { x: 0.5, y: 1, scale: 1 } } } };
    const written = anyHudFromLayout(legacy, {}, true, pov, wide);
    expect(Object.keys(written.components)).toEqual([]);
    const read = layoutFromAnyHud(legacy, pov, wide);
    expect(read.bottomDecoration).toBeDefined();
    expect(read.bottomDecoration?.scale).toBe(1);
  });

  it("offers the spectated player only outside point of view and simplifies the HUD there", () => {
    expect(shownElements(pov)).not.toContain("identity");
    expect(shownElements({ ...pov, pov: false })).not.toContain("bottomDecoration");
    const s = previewSettings({ ...visualRecordingDefaults, povEnabled: false });
    expect([s.radar, s.killfeed, s.scoreboard, s.flashOpacity]).toEqual([false, true, true, 0.6]);
    expect(previewSettings({ ...visualRecordingDefaults, aliases: { enabled: true, drafts: { preview: { "preview-player-8": " Ace " } } } }).playerNames[8]).toBe("Ace");
  });
});
