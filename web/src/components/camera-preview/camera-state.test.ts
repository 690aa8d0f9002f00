import { describe, expect, it } from "vitest";
import { applyPose, checkPose } from "./camera-renderer";
import { cameraState, referencePictures } from "./camera-state";
import { Group, Object3D } from "three";

const warm = (w: Record<string, unknown>) => ({ warmup: w, cameraPreview: { viewmodelFov: 68 } });

describe("camera state", () => {
  it.each([
    [120, 98, 1],
    [60, 38, 3],
    [90, 68, Math.sqrt(3)],
  ])("fov %s projects the viewmodel to %s and scales the world by %s", (fov, projected, scale) => {
    const s = cameraState(warm({ apply_fov: true, fov_cs_debug: fov, viewmodel_fov_68: true }));
    expect(s.projectedViewmodel).toBe(projected);
    expect(s.worldScale).toBeCloseTo(scale, 2);
  });

  it("picks reference pictures by appearance, mode and skybox", () => {
    const custom = referencePictures({ ...warm({}), skyboxId: `custom:${"a".repeat(32)}` }, false, false);
    expect([custom.sky, custom.noSkyReference]).toEqual([null, true]);
    const cartoon = referencePictures({ ...warm({}), skyboxId: "cartoon7", mapMaterialId: "waxed_reflection" }, true, true);
    expect(cartoon).toMatchObject({
      background: "/recording-preview/game-reference/waxed_reflection-shoulder.webp",
      sky: "/recording-preview/game-reference/sky-cartoon7-shoulder.webp",
      skyMask: "/recording-preview/game-reference/waxed_reflection-shoulder-sky-mask.webp",
      xray: "/recording-preview/game-reference/xray-shoulder.webp",
    });
    expect(referencePictures({ ...warm({}), weatherEffectId: "storm" }, false, false).background).toBe("/recording-preview/game-reference/default-world.webp");
    expect(referencePictures({ ...warm({}), mapMaterialId: "rain_puddles" }, false, false).background).toBe("/recording-preview/game-reference/rain-world.webp");
  });
});

describe("idle pose", () => {
  it("needs seven floats per listed bone", () => {
    expect(() => checkPose({ arms: ["a"], gun: ["b"] }, new Float32Array(13))).toThrow("持枪姿态资源不完整");
    expect(() => checkPose({ arms: ["a"], gun: ["b"] }, new Float32Array(14))).not.toThrow();
  });

  it("sets world matrices of the named nodes and skips missing names without losing its place", () => {
    const root = new Group();
    const hand = Object.assign(new Object3D(), { name: "Hand_R" });
    root.add(hand);
    const floats = new Float32Array([9, 9, 9, 0, 0, 0, 1, 1, 2, 3, 0, 0, 0, 1]);
    expect(applyPose(root, ["missing", "hand_r"], floats, 0)).toBe(14);
    expect(hand.matrixWorldAutoUpdate).toBe(false);
    expect(hand.matrixWorld.elements.slice(12, 15)).toEqual([1, 2, 3]);
  });
});
