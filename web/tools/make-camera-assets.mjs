// Writes the viewmodel models and pose of the recording camera preview: simple box-built arms
// and rifle as binary glTF (gzip-compressed) plus the idle pose as bone lists and floats.
// Run by hand when the models change; the results are committed under public/.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "public", "recording-preview", "camera-assets");
mkdirSync(out, { recursive: true });

// Box of the given half sizes centred on the node, with per-face normals.
function box(hx, hy, hz) {
  const faces = [
    [[1, 0, 0], [[1, -1, -1], [1, 1, -1], [1, 1, 1], [1, -1, 1]]],
    [[-1, 0, 0], [[-1, -1, 1], [-1, 1, 1], [-1, 1, -1], [-1, -1, -1]]],
    [[0, 1, 0], [[-1, 1, -1], [-1, 1, 1], [1, 1, 1], [1, 1, -1]]],
    [[0, -1, 0], [[-1, -1, 1], [-1, -1, -1], [1, -1, -1], [1, -1, 1]]],
    [[0, 0, 1], [[1, -1, 1], [1, 1, 1], [-1, 1, 1], [-1, -1, 1]]],
    [[0, 0, -1], [[-1, -1, -1], [-1, 1, -1], [1, 1, -1], [1, -1, -1]]],
  ];
  const positions = [];
  const normals = [];
  const indices = [];
  for (const [n, corners] of faces) {
    const base = positions.length / 3;
    for (const [x, y, z] of corners) {
      positions.push(x * hx, y * hy, z * hz);
      normals.push(...n);
    }
    indices.push(base, base + 1, base + 2, base, base + 2, base + 3);
  }
  return { positions: new Float32Array(positions), normals: new Float32Array(normals), indices: new Uint16Array(indices) };
}

function glb(parts, color) {
  const chunks = [];
  let offset = 0;
  const bufferViews = [];
  const accessors = [];
  const meshes = [];
  const nodes = [];
  const push = (typed, target) => {
    const bytes = Buffer.from(typed.buffer, typed.byteOffset, typed.byteLength);
    const pad = (4 - (bytes.length % 4)) % 4;
    chunks.push(bytes, Buffer.alloc(pad));
    bufferViews.push({ buffer: 0, byteOffset: offset, byteLength: bytes.length, target });
    offset += bytes.length + pad;
    return bufferViews.length - 1;
  };
  for (const part of parts) {
    const mesh = box(...part.size);
    const min = [-part.size[0], -part.size[1], -part.size[2]];
    const max = [...part.size];
    accessors.push({ bufferView: push(mesh.positions, 34962), componentType: 5126, count: mesh.positions.length / 3, type: "VEC3", min, max });
    accessors.push({ bufferView: push(mesh.normals, 34962), componentType: 5126, count: mesh.normals.length / 3, type: "VEC3" });
    accessors.push({ bufferView: push(mesh.indices, 34963), componentType: 5123, count: mesh.indices.length, type: "SCALAR" });
    const a = accessors.length - 3;
    meshes.push({ primitives: [{ attributes: { POSITION: a, NORMAL: a + 1 }, indices: a + 2, material: 0 }] });
    nodes.push({ name: part.name, mesh: meshes.length - 1 });
  }
  const json = {
    asset: { version: "2.0", generator: "cs2-vantora camera assets" },
    scene: 0,
    scenes: [{ nodes: nodes.map((_, i) => i) }],
    nodes,
    meshes,
    materials: [{ pbrMetallicRoughness: { baseColorFactor: color, metallicFactor: 0.1, roughnessFactor: 0.7 } }],
    accessors,
    bufferViews,
    buffers: [{ byteLength: offset }],
  };
  const bin = Buffer.concat(chunks);
  let jsonBytes = Buffer.from(JSON.stringify(json));
  jsonBytes = Buffer.concat([jsonBytes, Buffer.alloc((4 - (jsonBytes.length % 4)) % 4, 0x20)]);
  const header = Buffer.alloc(12);
  header.writeUInt32LE(0x46546c67, 0);
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + 8 + jsonBytes.length + 8 + bin.length, 8);
  const jsonHead = Buffer.alloc(8);
  jsonHead.writeUInt32LE(jsonBytes.length, 0);
  jsonHead.writeUInt32LE(0x4e4f534a, 4);
  const binHead = Buffer.alloc(8);
  binHead.writeUInt32LE(bin.length, 0);
  binHead.writeUInt32LE(0x004e4942, 4);
  return Buffer.concat([header, jsonHead, jsonBytes, binHead, bin]);
}

// Bones: per side a clavicle, upper arm, forearm, hand, four twist bones and five fingers of
// four joints (28 per side); the rifle has nine parts.
const FINGERS = ["thumb", "index", "middle", "ring", "pinky"];
const armBones = [];
for (const side of ["l", "r"]) {
  armBones.push(`clavicle_${side}`, `upperarm_${side}`, `forearm_${side}`, `hand_${side}`);
  for (let i = 1; i <= 4; i += 1) armBones.push(`forearm_twist_${i}_${side}`);
  for (const f of FINGERS) for (let j = 0; j < 4; j += 1) armBones.push(`finger_${f}_${j}_${side}`);
}
const gunBones = ["rifle_body", "rifle_stock", "rifle_barrel", "rifle_handguard", "rifle_magazine", "rifle_sight", "rifle_grip", "rifle_bolt", "rifle_muzzle"];

// World positions in metres: the camera sits near (0.064, 0.051, -0.051) looking along +z,
// so the weapon lies to the lower right (negative x) in front of it.
const X0 = -0.07;
const Y0 = -0.06;
const pose = new Map();
const sizes = new Map();
const put = (name, pos, size, yaw = 0) => {
  pose.set(name, [...pos, 0, Math.sin(yaw / 2), 0, Math.cos(yaw / 2)]);
  sizes.set(name, size);
};
put("rifle_body", [X0, Y0, 0.24], [0.018, 0.03, 0.16]);
put("rifle_stock", [X0, Y0 - 0.01, 0.04], [0.014, 0.035, 0.06]);
put("rifle_barrel", [X0, Y0 + 0.012, 0.5], [0.006, 0.006, 0.12]);
put("rifle_handguard", [X0, Y0 + 0.005, 0.4], [0.015, 0.018, 0.06]);
put("rifle_magazine", [X0, Y0 - 0.065, 0.28], [0.012, 0.05, 0.025], 0);
put("rifle_sight", [X0, Y0 + 0.04, 0.22], [0.01, 0.012, 0.03]);
put("rifle_grip", [X0, Y0 - 0.05, 0.16], [0.01, 0.03, 0.014]);
put("rifle_bolt", [X0 + 0.02, Y0 + 0.01, 0.2], [0.004, 0.006, 0.015]);
put("rifle_muzzle", [X0, Y0 + 0.012, 0.63], [0.009, 0.009, 0.015]);
for (const [side, dx, z] of [["r", -0.03, 0.16], ["l", 0.035, 0.4]]) {
  const x = X0 + dx;
  put(`clavicle_${side}`, [x, Y0 - 0.12, z - 0.3], [0.02, 0.02, 0.02]);
  put(`upperarm_${side}`, [x, Y0 - 0.1, z - 0.22], [0.028, 0.028, 0.07], side === "l" ? -0.2 : 0.15);
  put(`forearm_${side}`, [x, Y0 - 0.06, z - 0.09], [0.024, 0.024, 0.08], side === "l" ? -0.25 : 0.2);
  put(`hand_${side}`, [x, Y0 - 0.03, z], [0.02, 0.012, 0.028]);
  for (let i = 1; i <= 4; i += 1) put(`forearm_twist_${i}_${side}`, [x, Y0 - 0.06, z - 0.15 + i * 0.025], [0.022, 0.022, 0.012]);
  FINGERS.forEach((f, fi) => {
    for (let j = 0; j < 4; j += 1) put(`finger_${f}_${j}_${side}`, [x + (fi - 2) * 0.008, Y0 - 0.015, z + 0.028 + j * 0.012], [0.0035, 0.0035, 0.006]);
  });
}

const parts = (names) => names.map((name) => ({ name, size: sizes.get(name) }));
writeFileSync(join(out, "arms.glb.gz"), gzipSync(glb(parts(armBones), [0.78, 0.6, 0.48, 1])));
writeFileSync(join(out, "rifle.glb.gz"), gzipSync(glb(parts(gunBones), [0.16, 0.17, 0.19, 1])));
writeFileSync(join(out, "idle.json"), `${JSON.stringify({ arms: armBones, gun: gunBones })}\n`);
const floats = new Float32Array([...armBones, ...gunBones].flatMap((n) => pose.get(n)));
writeFileSync(join(out, "idle.bin"), Buffer.from(floats.buffer));
console.log(`arms ${armBones.length} bones, rifle ${gunBones.length} bones, pose ${floats.length * 4} bytes in ${out}`);
