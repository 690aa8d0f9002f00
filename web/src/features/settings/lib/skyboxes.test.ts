import { describe, expect, it } from "vitest";
import { builtinCartoons, ownSkyboxes, skyboxName, uploadName } from "./skyboxes";

describe("sky material resources", () => {
  const items = [
    { id: "cartoon10", source: "builtin" },
    { id: "cartoon2", source: "builtin" },
    { id: "chroma_blue", source: "builtin" },
    { id: "cartoon", source: "builtin" },
    { id: "cartoon_extra2", source: "builtin" },
    { id: "cartoon_extra10", source: "builtin" },
    { id: "custom:0123456789abcdef0123456789abcdef", source: "custom", display_name: "Night" },
  ];

  it("lists the cartoon group in the built-in order, then by id in natural order", () => {
    expect(builtinCartoons(items).map((s) => s.id)).toEqual(["cartoon", "cartoon2", "cartoon10", "cartoon_extra2", "cartoon_extra10"]);
    expect(ownSkyboxes(items).map((s) => s.display_name)).toEqual(["Night"]);
  });

  it("names tiles by label, then display name, then the number in the id", () => {
    const labels: Record<string, string> = { "record.skyboxCartoon3": "Toon sunset" };
    const label = (k: string) => labels[k] ?? null;
    expect(skyboxName({ id: "cartoon3", source: "builtin", display_name: "x" }, label)).toBe("Toon sunset");
    expect(skyboxName({ id: "cartoon7", source: "builtin", display_name: "Pastel" }, label)).toBe("Pastel");
    expect(skyboxName({ id: "cartoon7", source: "builtin" }, label)).toBe("Cartoon 7");
    expect(skyboxName({ id: "cartoon", source: "builtin" }, () => null)).toBe("Cartoon");
  });

  it("takes the material file's name when no name is typed", () => {
    expect(uploadName("", "night.vmat_c")).toBe("night");
    expect(uploadName("  Dusk ", "night.vmat_c")).toBe("Dusk");
    expect(uploadName("x".repeat(80), undefined)).toHaveLength(64);
  });
});
