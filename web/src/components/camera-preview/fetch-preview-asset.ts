// Loads one file of the viewmodel preview: models come gzip-compressed unless the web view
// already removed the compression, pose lists as JSON.
export const CAMERA_ASSET_BASE = "/recording-preview/camera-assets/";

async function gunzip(bytes: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([bytes as BlobPart]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

export async function fetchPreviewAsset(name: string, signal?: AbortSignal, base = CAMERA_ASSET_BASE): Promise<unknown> {
  const response = await fetch(base + name, { signal });
  if (!response.ok) throw new Error(`预览资源 ${name}: HTTP ${response.status}`);
  if (name.endsWith(".gz")) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    return bytes[0] === 0x1f && bytes[1] === 0x8b ? gunzip(bytes) : bytes;
  }
  if (name.endsWith(".json")) return response.json();
  return response.blob();
}
