// The three-dimensional viewmodel: arms holding a rifle in an idle pose, drawn with the
// recording's field of view. Loaded on demand; renders only when something changed.
import {
  ACESFilmicToneMapping,
  DirectionalLight,
  HemisphereLight,
  Mesh,
  Object3D,
  PerspectiveCamera,
  Quaternion,
  Scene,
  Vector3,
  WebGLRenderer,
} from "three";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import type { CameraState } from "./camera-state";
import { fetchPreviewAsset } from "./fetch-preview-asset";

const INCH = 0.0254;

interface Disposable {
  dispose?: () => void;
  close?: () => void;
}

// Owns every GPU resource the renderer creates; after disposal anything handed in is released at once.
class ResourceTracker {
  private readonly items = new Set<Disposable>();
  private disposed = false;
  track<T extends Disposable>(item: T): T {
    if (this.disposed) release(item);
    else this.items.add(item);
    return item;
  }
  trackObject(root: Object3D) {
    root.traverse((node) => {
      const mesh = node as Mesh & { skeleton?: Disposable };
      if (mesh.isMesh) {
        mesh.frustumCulled = false;
        if (mesh.geometry) this.track(mesh.geometry);
        const materials = Array.isArray(mesh.material) ? mesh.material : [mesh.material];
        for (const m of materials) {
          if (!m) continue;
          this.track(m);
          for (const value of Object.values(m)) {
            const tex = value as { isTexture?: boolean; image?: Disposable } & Disposable;
            if (tex?.isTexture) {
              this.track(tex);
              if (tex.image && (typeof tex.image.close === "function" || typeof tex.image.dispose === "function")) this.track(tex.image);
            }
          }
        }
      }
      if (mesh.skeleton) this.track(mesh.skeleton);
    });
  }
  dispose() {
    this.disposed = true;
    for (const item of this.items) release(item);
    this.items.clear();
  }
}

function release(item: Disposable) {
  try {
    if (typeof item.close === "function") item.close();
    else item.dispose?.();
  } catch {
    // already released
  }
}

export interface PoseLists {
  arms: string[];
  gun: string[];
}

export function checkPose(lists: PoseLists, floats: Float32Array): void {
  if (floats.length !== 7 * (lists.arms.length + lists.gun.length)) throw new Error("持枪姿态资源不完整");
}

// Sets each listed node's world matrix from 7 floats; the read position advances per name.
export function applyPose(root: Object3D, names: string[], floats: Float32Array, offset: number): number {
  const byName = new Map<string, Object3D>();
  root.traverse((n) => byName.set(n.name.toLowerCase(), n));
  let at = offset;
  for (const name of names) {
    const node = byName.get(name.toLowerCase());
    if (node) {
      node.matrixWorldAutoUpdate = false;
      node.matrixWorld.compose(new Vector3(floats[at], floats[at + 1], floats[at + 2]), new Quaternion(floats[at + 3], floats[at + 4], floats[at + 5], floats[at + 6]), new Vector3(1, 1, 1));
    }
    at += 7;
  }
  return at;
}

export interface CameraRenderer {
  update: (state: CameraState) => void;
  resize: () => void;
  dispose: () => void;
}

export function createCameraRenderer(canvas: HTMLCanvasElement, onReady: () => void, onError: (error: unknown) => void): CameraRenderer {
  const tracker = new ResourceTracker();
  const abort = new AbortController();
  let disposed = false;
  let loaded = false;
  let frame = 0;
  let state: CameraState | null = null;

  const renderer = new WebGLRenderer({ canvas, alpha: true, antialias: true, powerPreference: "low-power" });
  renderer.setClearColor(0x000000, 0);
  renderer.setPixelRatio(Math.min(globalThis.devicePixelRatio || 1, 1.5));
  renderer.toneMapping = ACESFilmicToneMapping;

  const scene = new Scene();
  const camera = new PerspectiveCamera(50, 16 / 9, 0.002, 5);
  camera.rotation.y = Math.PI;
  camera.position.set(2.5 * INCH, 2 * INCH, -2 * INCH);
  camera.updateMatrixWorld();
  scene.add(new HemisphereLight(0xe1ebff, 0xc1a385, 1.4));
  const sun = new DirectionalLight(0xffe3be, 2.5);
  sun.position.set(-1, 2, -1);
  scene.add(sun);

  const draw = () => {
    frame = 0;
    if (disposed) return;
    renderer.clear();
    if (!loaded || !state || state.thirdPerson) return;
    camera.fov = state.verticalViewmodel;
    camera.aspect = state.aspect || 16 / 9;
    camera.updateProjectionMatrix();
    renderer.render(scene, camera);
    canvas.dataset.projectedViewmodel = String(state.projectedViewmodel);
  };
  const requestFrame = () => {
    if (!disposed && !frame) frame = requestAnimationFrame(draw);
  };

  const loader = new GLTFLoader();
  const model = async (name: string) => {
    const bytes = (await fetchPreviewAsset(name, abort.signal)) as Uint8Array;
    const gltf = await loader.parseAsync(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer, "");
    tracker.trackObject(gltf.scene);
    return gltf.scene;
  };
  const pose = async () => {
    try {
      const [lists, blob] = await Promise.all([fetchPreviewAsset("idle.json", abort.signal), fetchPreviewAsset("idle.bin", abort.signal)]);
      return { lists: lists as PoseLists, floats: new Float32Array(await (blob as Blob).arrayBuffer()) };
    } catch (error) {
      if (abort.signal.aborted) throw error;
      throw new Error("持枪姿态资源缺失");
    }
  };

  Promise.all([model("arms.glb.gz"), model("rifle.glb.gz"), pose()])
    .then(([arms, rifle, { lists, floats }]) => {
      if (disposed) return;
      checkPose(lists, floats);
      scene.add(arms);
      const at = applyPose(arms, lists.arms, floats, 0);
      scene.add(rifle);
      applyPose(rifle, lists.gun, floats, at);
      loaded = true;
      onReady();
      requestFrame();
    })
    .catch((error) => {
      if (!disposed) onError(error);
    });

  return {
    update(next) {
      state = next;
      requestFrame();
    },
    resize() {
      const rect = canvas.getBoundingClientRect();
      renderer.setSize(Math.max(1, Math.round(rect.width)), Math.max(1, Math.round(rect.height)), false);
      camera.aspect = state?.aspect || 16 / 9;
      camera.updateProjectionMatrix();
      requestFrame();
    },
    dispose() {
      disposed = true;
      abort.abort();
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      tracker.dispose();
      renderer.dispose();
    },
  };
}
