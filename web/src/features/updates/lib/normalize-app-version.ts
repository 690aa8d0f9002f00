// Normalises version texts; a packed patch number (2.9.203) unpacks into patch and revision.
const FOUR = /^[vV]?(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z.-]+))?$/;
const THREE = /^[vV]?(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z.-]+))?$/;

export function normalizeAppVersion(text: string): string {
  const trimmed = String(text ?? "").trim();
  const pre = (p: string | undefined) => (p ? `-${p}` : "");
  const four = FOUR.exec(trimmed);
  if (four) {
    const patch = Number(four[3]);
    const revision = Number(four[4]);
    if (patch <= 655 && revision <= 99 && patch * 100 + revision <= 65535) {
      return `${four[1]}.${four[2]}.${patch}.${revision}${pre(four[5])}`;
    }
  }
  const three = THREE.exec(trimmed);
  if (!three) return trimmed;
  const [, major, minor, patchText, prerelease] = three;
  const patch = Number(patchText);
  if (patch < 100) return `${major}.${minor}.${patch}${pre(prerelease)}`;
  const revision = patch % 100;
  const unpacked = Math.floor(patch / 100);
  if (unpacked > 655) return trimmed;
  return revision === 0
    ? `${major}.${minor}.${unpacked}${pre(prerelease)}`
    : `${major}.${minor}.${unpacked}.${revision}${pre(prerelease)}`;
}
